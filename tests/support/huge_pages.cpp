#include "support/huge_pages.h"

#include <cairo.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

namespace {

// The text's points in pixels: three times a 300 dpi scan's, as a poster's
// heading is to a letter's body text.
constexpr double kPixelsPerPoint = 12.5;
constexpr double kTextWidthPoints = 595;
constexpr unsigned char kCreamPixel[3] = {250, 242, 220};

using Bytes = std::vector<unsigned char>;

// The lines as ink, one byte a pixel (255 where black), repeated across the page.
class TextBlock {
 public:
  TextBlock(const std::vector<std::string>& lines, const HugePage& page)
      : width_(std::min(page.width, static_cast<int>(kTextWidthPoints * kPixelsPerPoint))),
        height_(std::min(page.height, static_cast<int>(text_page_height(lines) * kPixelsPerPoint))),
        ink_(cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_), cairo_surface_destroy) {
    cairo_t* cr = cairo_create(ink_.get());
    cairo_scale(cr, kPixelsPerPoint, kPixelsPerPoint);
    draw_lines(cr, lines);
    cairo_destroy(cr);
    cairo_surface_flush(ink_.get());
  }

  // Row `y` of the page in grey, 255 white.
  void gray_row(int y, Bytes& row) const {
    const unsigned char* ink =
        cairo_image_surface_get_data(ink_.get()) +
        static_cast<size_t>(y % height_) * cairo_image_surface_get_stride(ink_.get());
    for (size_t x = 0; x < row.size(); ++x)
      row[x] = static_cast<unsigned char>(255 - ink[x % static_cast<size_t>(width_)]);
  }

 private:
  int width_, height_;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> ink_;
};

// A grey row stored as `ink` stores it: bits (1 white, the first pixel in the
// highest bit), bytes, or three bytes a pixel on cream paper.
Bytes stored_row(const Bytes& gray, PageInk ink) {
  if (ink == PageInk::kGray) return gray;
  if (ink == PageInk::kBilevel) {
    Bytes bits((gray.size() + 7) / 8, 0);
    for (size_t x = 0; x < gray.size(); ++x)
      if (gray[x] >= 128) bits[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    return bits;
  }
  Bytes rgb(gray.size() * 3);
  for (size_t x = 0; x < gray.size(); ++x)
    for (int c = 0; c < 3; ++c)
      rgb[x * 3 + c] = static_cast<unsigned char>(gray[x] * kCreamPixel[c] / 255);
  return rgb;
}

// Calls `take` with each stored row of the page, top to bottom.
void for_each_row(const std::vector<std::string>& lines, const HugePage& page,
                  const std::function<void(const Bytes&)>& take) {
  const TextBlock text(lines, page);
  Bytes gray(static_cast<size_t>(page.width));
  for (int y = 0; y < page.height; ++y) {
    text.gray_row(y, gray);
    take(stored_row(gray, page.ink));
  }
}

// A zlib stream made a piece at a time.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("no zlib");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(const unsigned char* bytes, size_t size) { run(bytes, size, Z_NO_FLUSH); }
  std::string finish() && {
    run(nullptr, 0, Z_FINISH);
    return std::move(packed_);
  }

 private:
  void run(const unsigned char* bytes, size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    unsigned char out[1 << 16];
    int status = Z_OK;
    do {
      stream_.next_out = out;
      stream_.avail_out = sizeof out;
      status = deflate(&stream_, flush);
      packed_.append(reinterpret_cast<char*>(out), sizeof out - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  z_stream stream_{};
  std::string packed_;
};

std::string jpeg_of(const std::vector<std::string>& lines, const HugePage& page) {
  const TextBlock text(lines, page);
  Bytes gray(static_cast<size_t>(page.width)), row;
  return jpeg_of_rows(page.width, page.height, true, [&](int y) {
    text.gray_row(y, gray);
    row = stored_row(gray, page.ink);
    return row.data();
  });
}

std::string deflated_rows(const std::vector<std::string>& lines, const HugePage& page,
                          bool png_filter_byte) {
  Deflater deflater;
  const unsigned char no_filter = 0;
  for_each_row(lines, page, [&](const Bytes& row) {
    if (png_filter_byte) deflater.add(&no_filter, 1);
    deflater.add(row.data(), row.size());
  });
  return std::move(deflater).finish();
}

void write_pdf_page(const fs::path& path, const std::vector<std::string>& lines,
                    const HugePage& page) {
  const bool colour = page.ink == PageInk::kColour;
  const std::string picture = colour ? jpeg_of(lines, page) : deflated_rows(lines, page, false);
  const std::string points_wide = std::to_string(page.width * 72 / page.dpi);
  const std::string points_high = std::to_string(page.height * 72 / page.dpi);
  std::string content = "q " + points_wide + " 0 0 " + points_high + " 0 0 cm /Scan Do Q";
  if (!page.title.empty()) content += " BT /Title 36 Tf 72 72 Td (" + page.title + ") Tj ET";
  write_pdf_objects(
      path,
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + points_wide + " " + points_high +
           "] /Contents 4 0 R /Resources << /XObject << /Scan 5 0 R >> /Font << /Title 6 0 R >> "
           ">> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
           std::to_string(page.height) + " /ColorSpace " + (colour ? "/DeviceRGB" : "/DeviceGray") +
           " /BitsPerComponent " + (page.ink == PageInk::kBilevel ? "1" : "8") + " /Filter " +
           (colour ? "/DCTDecode" : "/FlateDecode") + " /Length " + std::to_string(picture.size()) +
           " >>\nstream\n" + picture + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

void write_png_page(const fs::path& path, const std::vector<std::string>& lines,
                    const HugePage& page) {
  const char depth = page.ink == PageInk::kBilevel ? 1 : 8;
  const char colour_type = page.ink == PageInk::kColour ? 2 : 0;
  const std::string header = big_endian(static_cast<uint32_t>(page.width)) +
                             big_endian(static_cast<uint32_t>(page.height)) + depth + colour_type +
                             std::string(3, '\0');
  const auto pixels_per_metre = static_cast<uint32_t>(page.dpi / 0.0254 + 0.5);
  const std::string resolution = big_endian(pixels_per_metre) + big_endian(pixels_per_metre) + '\1';
  write_file(path, "\x89PNG\r\n\x1A\n" + png_chunk("IHDR", header) + png_chunk("pHYs", resolution) +
                       png_chunk("IDAT", deflated_rows(lines, page, true)) + png_chunk("IEND", ""));
}

void write_tiff_page(const fs::path& path, const std::vector<std::string>& lines,
                     const HugePage& page) {
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
  if (!tiff) throw std::runtime_error("cannot create " + path.string());
  TIFF* t = tiff.get();
  const bool colour = page.ink == PageInk::kColour;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.ink == PageInk::kBilevel ? 1 : 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.dpi));
  TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.dpi));
  uint32_t y = 0;
  for_each_row(lines, page, [&](const Bytes& row) {
    if (TIFFWriteScanline(t, const_cast<unsigned char*>(row.data()), y++, 0) < 0)
      throw std::runtime_error("cannot write " + path.string());
  });
  if (!TIFFWriteDirectory(t)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void write_huge_page(const fs::path& path, const std::vector<std::string>& lines,
                     const HugePage& page) {
  const std::string extension = path.extension().string();
  if (extension == ".pdf") return write_pdf_page(path, lines, page);
  if (extension == ".png") return write_png_page(path, lines, page);
  if (extension == ".tif") return write_tiff_page(path, lines, page);
  throw std::runtime_error("no huge page maker for " + path.string());
}

}  // namespace kestrova::testing
