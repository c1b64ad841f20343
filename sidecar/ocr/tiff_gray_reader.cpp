/*
 * Reads a TIFF page stored in strips a scanline at a time, turns each row into grey bytes and
 * hands it to ReducedRows, which shrinks the picture as rows arrive. open_page positions libtiff
 * on the requested page, and row_layout accepts only the layouts to_gray can convert.
 * tiff_page_reads_by_rows and read_tiff_gray both go through that same pair, so what the probe
 * accepts is what the reader reads.
 */
#include "sidecar/ocr/tiff_gray_reader.h"

#include <tiffio.h>

#include <cstdarg>
#include <memory>
#include <optional>
#include <vector>

#include "sidecar/ocr/reduced_rows.h"

namespace kestrova::sidecar {

namespace {

// Lets unique_ptr close the file on every return, including a failure partway through the rows.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// How a page that reads a row at a time stores its pixels.
struct RowLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0;
  bool white_is_zero = false;
};

void quiet_libtiff(const char*, const char*, va_list) {}

// Page `index` of `file`, opened; libtiff's complaints are left to the reply.
TiffPtr open_page(const std::filesystem::path& file, int index) {
  // libtiff's handlers are process-wide, and they are set before opening so that even a failed
  // open prints nothing.
  TIFFSetErrorHandler(quiet_libtiff);
  TIFFSetWarningHandler(quiet_libtiff);
  TiffPtr tiff(TIFFOpen(file.c_str(), "r"));
  // TIFFSetDirectory fails for an index past the last page, which gives nothing.
  if (!tiff || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index))) return nullptr;
  return tiff;
}

std::optional<RowLayout> row_layout(TIFF* tiff) {
  RowLayout layout;
  uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
  // TIFFReadScanline cannot read tiled pages, and a page with no size or photometric tag is
  // refused as well.
  if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
    return std::nullopt;
  // These tags default as TIFF specifies: 1 bit, 1 sample, contiguous planes.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  const bool gray =
      (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
      layout.samples == 1 && (layout.bits == 1 || layout.bits == 8);
  const bool rgb = photometric == PHOTOMETRIC_RGB && layout.samples == 3 && layout.bits == 8;
  // Separate planes would store each colour apart, while to_gray expects red, green and blue
  // interleaved.
  if (planar != PLANARCONFIG_CONTIG || !(gray || rgb)) return std::nullopt;
  layout.white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;
  return layout;
}

// A stored row as grey bytes, 255 white.
void to_gray(const RowLayout& layout, const unsigned char* row, std::vector<unsigned char>& gray) {
  for (uint32_t x = 0; x < layout.width; ++x) {
    unsigned value = 0;
    if (layout.bits == 1)
      value = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    else if (layout.samples == 1)
      value = row[x];
    else  // the luminance of red, green and blue
      value = (row[3 * x] * 299u + row[3 * x + 1] * 587u + row[3 * x + 2] * 114u) / 1000;
    gray[x] = static_cast<unsigned char>(layout.white_is_zero ? 255 - value : value);
  }
}

void set_resolution(TIFF* tiff, Pix* picture, int reduction) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
    return;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  // A unitless resolution gives only an aspect ratio, so none is set.
  if (unit == RESUNIT_NONE) return;
  const float per_inch = unit == RESUNIT_CENTIMETER ? 2.54f : 1;
  // 118.11 pixels per centimetre × 2.54 = 300 per inch; with a reduction of 2 it becomes 150,
  // rounded by the +0.5.
  pixSetResolution(picture, static_cast<l_int32>(x * per_inch / reduction + 0.5f),
                   static_cast<l_int32>(y * per_inch / reduction + 0.5f));
}

}  // namespace

bool tiff_page_reads_by_rows(const std::filesystem::path& file, int index) {
  const TiffPtr tiff = open_page(file, index);
  return tiff && row_layout(tiff.get());
}

PixPtr read_tiff_gray(const std::filesystem::path& file, int index, int reduction) {
  const TiffPtr tiff = open_page(file, index);
  const auto layout = tiff ? row_layout(tiff.get()) : std::nullopt;
  if (!layout) return nullptr;
  ReducedRows picture(layout->width, layout->height, reduction);
  if (!picture.picture()) return nullptr;
  set_resolution(tiff.get(), picture.picture(), reduction);
  std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(tiff.get())));
  std::vector<unsigned char> gray(layout->width);
  for (uint32_t y = 0; y < layout->height; ++y) {
    // One damaged row discards the whole page rather than returning part of it.
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) return nullptr;
    to_gray(*layout, row.data(), gray);
    picture.add(y, gray.data());
  }
  return std::move(picture).take();
}

}  // namespace kestrova::sidecar
