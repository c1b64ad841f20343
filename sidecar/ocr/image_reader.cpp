#include "sidecar/ocr/image_reader.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sidecar/file_head.h"
#include "sidecar/ocr/announced_size.h"
#include "sidecar/ocr/page_picture.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/ocr/text_recognizer.h"
#include "sidecar/ocr/tiff_gray_reader.h"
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

// `reduction` is how many times each side is divided as the picture is
// decoded: only what the decoder holds counts against the bound.
void check_pixels(int64_t width, int64_t height, int64_t reduction = 1) {
  const int64_t bound = kMaxImagePixels * reduction * reduction;
  if (width * height <= bound) return;
  throw RequestError(422, "the image is too large to read: " + std::to_string(width) + "x" +
                              std::to_string(height) + " pixels, more than " +
                              std::to_string(bound / 1'000'000) + " million");
}

int tiff_page_count(const std::filesystem::path& file) {
  std::unique_ptr<FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  l_int32 count = 0;
  if (!stream || tiffGetCount(stream.get(), &count) != 0 || count < 1) unreadable();
  return count;
}

// Page `number`'s `picture` brought within what recognition reads, and
// recognised; a page read at fewer pixels than it was `stored` at is noted.
void recognise_page(PixPtr picture, PictureSize stored, uint32_t number, TextRecognizer& recognizer,
                    BoundedPages& pages, const ReadingDeadline& deadline) {
  picture = within_recognition_bound(std::move(picture));
  if (!picture) unreadable();
  const int64_t width = pixGetWidth(picture.get()), height = pixGetHeight(picture.get());
  if (width * height < stored.width * stored.height)
    pages.warn(number, "is larger than recognition reads at once: its " +
                           std::to_string(stored.width) + "x" + std::to_string(stored.height) +
                           " pixels were read as " + std::to_string(width) + "x" +
                           std::to_string(height));
  pages.keep_recognised(recognizer.read_picture(std::move(picture), deadline), number);
}

// Each page's size is checked from its header before any page is decoded;
// a page read a row at a time is never held whole and has no bound.
DocumentPages read_tiff_pages(const std::filesystem::path& file, const PageListener& on_page,
                              const ReadingDeadline& deadline) {
  const int count = tiff_page_count(file);
  std::vector<PictureSize> sizes;
  for (int i = 0; i < count; ++i) {
    // Each header is found from the file's start: a file of very many pages takes long.
    deadline.check(1, static_cast<uint32_t>(count));
    l_int32 width = 0, height = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
    if (readHeaderTiff(file.c_str(), i, &width, &height, &bps, &spp, &res, &cmap, &format) != 0)
      unreadable();
    if (!tiff_page_reads_by_rows(file, i)) check_pixels(width, height);
    sizes.push_back({width, height});
  }
  const auto total = static_cast<uint32_t>(count);
  BoundedPages pages(total, deadline);
  RecognizerPool::Lease recognizer(shared_recognizers(), deadline);
  for (uint32_t page = 1; page <= total; ++page) {
    on_page(page, total);
    if (!pages.may_read(page)) break;
    recognise_page(read_tiff_page_picture(file, static_cast<int>(page - 1)), sizes[page - 1], page,
                   *recognizer, pages, deadline);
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

// A PNG is decoded a row at a time and a JPEG at up to an eighth of each
// side, so neither is held whole at its size; other pictures (and an
// interlaced PNG) are decoded whole.
void check_decoded_pixels(const std::filesystem::path& file, l_int32 format, PictureSize size) {
  if (format == IFF_PNG && !announced_png_interlace(read_file_head(file, kHeadBytes))) return;
  const int64_t reduction =
      format == IFF_JFIF_JPEG ? std::min(kMaxJpegReduction, reduction_for(size.width, size.height))
                              : 1;
  check_pixels(size.width, size.height, reduction);
}

}  // namespace

DocumentPages read_image_file(const std::filesystem::path& file, const PageListener& on_page,
                              const ReadingDeadline& deadline) {
  quiet_leptonica();
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormat(file.c_str(), &format) != 0 || format == IFF_UNKNOWN) unreadable();
  if (L_FORMAT_IS_TIFF(format)) return read_tiff_pages(file, on_page, deadline);
  const PictureSize size = announced_size(file, format);
  check_decoded_pixels(file, format, size);
  on_page(1, 1);
  BoundedPages pages(1, deadline);
  const RecognizerPool::Lease recognizer(shared_recognizers(), deadline);
  recognise_page(read_page_picture(file, format), size, 1, *recognizer, pages, deadline);
  return std::move(pages).finish();
}

}  // namespace kestrova::sidecar
