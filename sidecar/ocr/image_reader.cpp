#include "sidecar/ocr/image_reader.h"

#include <leptonica/allheaders.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "sidecar/file_head.h"
#include "sidecar/ocr/announced_size.h"
#include "sidecar/ocr/page_picture.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// Leptonica writes its complaints about unreadable files to stderr untagged;
// the reply says what went wrong.
void quiet_leptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

[[noreturn]] void unreadable() { throw RequestError(422, "the image cannot be read"); }

// Enough for a GIF's colour table and the extension blocks before its first picture.
constexpr size_t kHeadBytes = 256 << 10;

void check_pixels(int64_t width, int64_t height) {
  if (width * height <= kMaxImagePixels) return;
  throw RequestError(422, "the image is too large to read: " + std::to_string(width) + "x" +
                              std::to_string(height) + " pixels, more than " +
                              std::to_string(kMaxImagePixels / 1'000'000) + " million");
}

int tiff_page_count(const std::filesystem::path& file) {
  std::unique_ptr<FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  l_int32 count = 0;
  if (!stream || tiffGetCount(stream.get(), &count) != 0 || count < 1) unreadable();
  return count;
}

// Each page's size is checked from its header before any page is decoded.
DocumentPages read_tiff_pages(const std::filesystem::path& file, const PageListener& on_page,
                              const ReadingDeadline& deadline) {
  const int count = tiff_page_count(file);
  for (int i = 0; i < count; ++i) {
    // Each header is found from the file's start: a file of very many pages takes long.
    deadline.check(1, static_cast<uint32_t>(count));
    l_int32 width = 0, height = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
    if (readHeaderTiff(file.c_str(), i, &width, &height, &bps, &spp, &res, &cmap, &format) != 0)
      unreadable();
    check_pixels(width, height);
  }
  const auto total = static_cast<uint32_t>(count);
  BoundedPages pages(total, deadline);
  RecognizerPool::Lease recognizer(shared_recognizers(), deadline);
  for (uint32_t page = 1; page <= total; ++page) {
    on_page(page, total);
    if (!pages.may_read(page)) break;
    const PixPtr picture = read_tiff_page_picture(file, static_cast<int>(page - 1));
    if (!picture) unreadable();
    pages.keep_recognised(recognizer->read_picture(picture.get(), deadline), page);
  }
  return std::move(pages).finish();
}

std::optional<PictureSize> announced_by_head(const std::filesystem::path& file, l_int32 format) {
  const std::string head = read_file_head(file, kHeadBytes);
  return format == IFF_BMP ? announced_bmp_size(head) : announced_gif_size(head);
}

// The size of a single picture, from its header.
PictureSize announced_size(const std::filesystem::path& file, l_int32 format) {
  if (format == IFF_BMP || format == IFF_GIF) {
    const auto size = announced_by_head(file, format);
    if (!size) unreadable();
    return *size;
  }
  l_int32 width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
  if (pixReadHeader(file.c_str(), &format, &width, &height, &bps, &spp, &colormap) != 0)
    unreadable();
  return {width, height};
}

}  // namespace

DocumentPages read_image_file(const std::filesystem::path& file, const PageListener& on_page,
                              const ReadingDeadline& deadline) {
  quiet_leptonica();
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormat(file.c_str(), &format) != 0 || format == IFF_UNKNOWN) unreadable();
  if (L_FORMAT_IS_TIFF(format)) return read_tiff_pages(file, on_page, deadline);
  const PictureSize size = announced_size(file, format);
  check_pixels(size.width, size.height);
  on_page(1, 1);
  const RecognizerPool::Lease recognizer(shared_recognizers(), deadline);
  const PixPtr picture = read_page_picture(file, format);
  if (!picture) unreadable();
  PageText page = recognizer->read_picture(picture.get(), deadline);
  deadline.check(1, 1);
  return {{std::move(page)}, 1};
}

}  // namespace kestrova::sidecar
