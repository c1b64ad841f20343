#include "sidecar/ocr/page_picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "sidecar/file_head.h"
#include "sidecar/ocr/exif_orientation.h"
#include "sidecar/ocr/image_reader.h"
#include "sidecar/ocr/png_gray_reader.h"
#include "sidecar/ocr/tiff_gray_reader.h"

namespace kestrova::sidecar {

namespace {

// An EXIF block sits in an APP1 segment near the start and is at most this long.
constexpr size_t kExifWindow = 1 << 16;

PixPtr own(Pix* picture) { return PixPtr(picture); }

// Laid on white where it is transparent: its colour there is whatever the
// program that saved it left, black as often as not.
PixPtr on_white(PixPtr picture) {
  if (!picture || pixGetSpp(picture.get()) != 4) return picture;
  return own(pixAlphaBlendUniform(picture.get(), 0xFFFFFF00));
}

// Grey at the reduced size; a bilevel page (a fax) stays bilevel unless reduced.
PixPtr to_reading_form(PixPtr picture) {
  picture = on_white(std::move(picture));
  if (!picture) return nullptr;
  const int reduction = reduction_for(pixGetWidth(picture.get()), pixGetHeight(picture.get()));
  if (pixGetDepth(picture.get()) == 1 && reduction == 1) return picture;
  PixPtr gray = own(pixConvertTo8(picture.get(), 0));
  picture.reset();
  for (int r = reduction; gray && r > 1; r /= 2) gray = own(pixScaleAreaMap2(gray.get()));
  return gray;
}

int file_exif_orientation(const std::filesystem::path& file) {
  return jpeg_exif_orientation(read_file_head(file, kExifWindow));
}

PixPtr read_jpeg_gray(const std::filesystem::path& file) {
  l_int32 width = 0, height = 0;
  if (readHeaderJpeg(file.c_str(), &width, &height, nullptr, nullptr, nullptr) != 0) return nullptr;
  // The decoder scales by 1, 2, 4 or 8 as it decodes.
  const int reduction = std::min(kMaxJpegReduction, reduction_for(width, height));
  PixPtr gray = own(pixReadJpeg(file.c_str(), 0, reduction, nullptr, L_JPEG_READ_LUMINANCE));
  // CMYK, for one, is decoded whole: only within the bound of what is.
  if (!gray && int64_t{width} * height <= kMaxImagePixels)
    gray = to_reading_form(own(pixRead(file.c_str())));
  return apply_exif_orientation(std::move(gray), file_exif_orientation(file));
}

PixPtr read_png_page(const std::filesystem::path& file) {
  l_int32 format = 0, width = 0, height = 0;
  if (pixReadHeader(file.c_str(), &format, &width, &height, nullptr, nullptr, nullptr) != 0)
    return nullptr;
  if (PixPtr gray = read_png_gray(file, reduction_for(width, height))) return gray;
  return to_reading_form(own(pixRead(file.c_str())));  // interlaced
}

}  // namespace

int reduction_for(int64_t width, int64_t height) {
  int reduction = 1;
  while (width * height / (int64_t{reduction} * reduction) > kMaxReadingPixels) reduction *= 2;
  return reduction;
}

double recognition_scale(int64_t width, int64_t height) {
  const auto pixels = static_cast<double>(width * height);
  if (pixels <= static_cast<double>(kMaxRecognisedPixels)) return 1;
  return std::sqrt(static_cast<double>(kMaxRecognisedPixels) / pixels);
}

PixPtr within_recognition_bound(PixPtr picture) {
  if (!picture) return nullptr;
  Pix* p = picture.get();
  const double scale = recognition_scale(pixGetWidth(p), pixGetHeight(p));
  if (scale >= 1) return picture;
  const auto factor = static_cast<l_float32>(scale);
  if (pixGetDepth(p) == 1) return own(pixScaleToGray(p, factor));
  return own(pixScale(p, factor, factor));  // grey brought down by the mean of each area
}

PixPtr read_page_picture(const std::filesystem::path& file, int format) {
  if (format == IFF_JFIF_JPEG) return read_jpeg_gray(file);
  if (format == IFF_PNG) return read_png_page(file);
  return to_reading_form(own(pixRead(file.c_str())));
}

PixPtr read_tiff_page_picture(const std::filesystem::path& file, int index) {
  l_int32 width = 0, height = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
  if (readHeaderTiff(file.c_str(), index, &width, &height, &bps, &spp, &res, &cmap, &format) != 0)
    return nullptr;
  const int reduction = reduction_for(width, height);
  // A page that needs bringing down is, where its storage allows, never whole.
  if (reduction > 1 && tiff_page_reads_by_rows(file, index))
    return read_tiff_gray(file, index, reduction);
  return to_reading_form(own(pixReadTiff(file.c_str(), index)));
}

PixPtr gray_picture(const unsigned char* pixels, int width, int height, int bytes_per_row,
                    int dpi) {
  PixPtr picture = own(pixCreate(width, height, 8));
  if (!picture) return nullptr;
  pixSetResolution(picture.get(), dpi, dpi);
  l_uint32* data = pixGetData(picture.get());
  const l_int32 wpl = pixGetWpl(picture.get());
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + static_cast<size_t>(y) * wpl;
    const unsigned char* row = pixels + static_cast<size_t>(y) * bytes_per_row;
    for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return picture;
}

PixPtr apply_exif_orientation(PixPtr picture, int orientation) {
  if (!picture) return nullptr;
  Pix* p = picture.get();
  // Quarter turns clockwise, then a mirror, that show the stored pixels upright.
  switch (orientation) {
    case 2:
      return own(pixFlipLR(nullptr, p));
    case 3:
      return own(pixRotateOrth(p, 2));
    case 4:
      return own(pixFlipTB(nullptr, p));
    case 5: {
      PixPtr turned = own(pixRotateOrth(p, 1));
      return turned ? own(pixFlipLR(nullptr, turned.get())) : nullptr;
    }
    case 6:
      return own(pixRotateOrth(p, 1));
    case 7: {
      PixPtr turned = own(pixRotateOrth(p, 1));
      return turned ? own(pixFlipTB(nullptr, turned.get())) : nullptr;
    }
    case 8:
      return own(pixRotateOrth(p, 3));
    default:
      return picture;
  }
}

}  // namespace kestrova::sidecar
