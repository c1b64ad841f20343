/*
 * Draws test documents and writes them in the formats the program reads: scans rendered with cairo
 * at a scanner's resolution and saved as PNG, JPEG, TIFF or image-only PDF, born-digital PDFs
 * drawn on cairo's PDF surface, hand-built PDFs laid out by write_pdf_objects, and XLSX, ZIP and
 * OLE compound files. Text is laid out in PDF points on one A4 layout, with the same margin and
 * line spacing, and scaled to pixels only at the surface, so a line sits in the same place in
 * every format. The JPEG, TIFF and image PDF writers take pixels through gray_bytes or rgb_bytes.
 */
#include "support/document_fixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gsf/gsf.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"
#include "utils/decimal_text.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

namespace {

constexpr double kA4Width = 595, kA4Height = 842;  // points
constexpr double kScanDpi = 300;
// Pixels per point at 300 dpi, about 4.167: an A4 width of 595 points becomes 2479 pixels.
constexpr double kScanScale = kScanDpi / 72;
constexpr double kFontPoints = 16;
// Baselines fall this far apart, and the first lies this far below the top margin.
constexpr double kLinePoints = 26;
constexpr double kMarginPoints = 60;

// One deleter with an overload for each cairo handle, so both unique_ptr aliases share it.
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

// Turns a failed cairo status into a runtime_error naming the file and giving cairo's own message.
void check(cairo_status_t status, const fs::path& path) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot draw " + path.string() + ": " +
                             cairo_status_to_string(status));
}

// Cairo's simple text draws from one face: Han characters need one that has them.
const char* face_for(const std::string& line) {
  // U8_NEXT steps one code point at a time; a malformed sequence yields a negative value, which
  // never picks the Han face. The first code point from 0x2E80 up chooses that face for the whole
  // line, so a mixed line is drawn entirely in it.
  const auto* s = reinterpret_cast<const uint8_t*>(line.data());
  const auto length = static_cast<int32_t>(line.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0x2E80) return "WenQuanYi Micro Hei";
  }
  return "DejaVu Sans";
}

}  // namespace

// Draws in the caller's current units, which every caller scales to points. The baseline moves
// down before each line, so with a 60-point margin and 26-point spacing the first three lines sit
// at 86, 112 and 138 points. The face is chosen per line and the size set again with it.
void draw_lines(cairo_t* cr, const std::vector<std::string>& lines) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  double y = kMarginPoints;
  for (const auto& line : lines) {
    cairo_select_font_face(cr, face_for(line), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontPoints);
    y += kLinePoints;
    cairo_move_to(cr, kMarginPoints, y);
    cairo_show_text(cr, line.c_str());
  }
}

namespace {

// Half-size text at 30 points, inside the top margin and above the first baseline at 86, so it
// stays clear of a page's lines.
void draw_stamp(cairo_t* cr, const std::string& stamp) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontPoints / 2);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, kMarginPoints, kMarginPoints / 2);
  cairo_show_text(cr, stamp.c_str());
}

struct Paper {
  double red, green, blue;
};
// Cream differs in each channel, so a colour scan on it is not grey.
constexpr Paper kWhitePaper{1, 1, 1}, kCreamPaper{0.98, 0.95, 0.86};

// The lines as a scanner at `dpi` would see them on A4-wide `paper` `height` points tall.
Surface draw_page(const std::vector<std::string>& lines, double height, double dpi, Paper paper) {
  const double scale = dpi / 72;
  // Sizes are truncated to whole pixels: at 300 dpi an A4 width of 595 points gives 2479.17, so
  // 2479.
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kA4Width * scale),
                                           static_cast<int>(height * scale)));
  Cairo cr(cairo_create(image.get()));
  cairo_set_source_rgb(cr.get(), paper.red, paper.green, paper.blue);
  cairo_paint(cr.get());
  // Scaled only after the paper is painted, so the lines are drawn in points; the flush after
  // drawing makes the pixels readable through cairo_image_surface_get_data.
  cairo_scale(cr.get(), scale, scale);
  draw_lines(cr.get(), lines);
  cairo_surface_flush(image.get());
  return image;
}

// The lines as a scanner at 300 dpi would see them on a page `height` points tall.
Surface render_scan(const std::vector<std::string>& lines, double height) {
  return draw_page(lines, height, kScanDpi, kWhitePaper);
}

// `image` turned `quarter_turns` times clockwise.
Surface turned(const Surface& image, int quarter_turns) {
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  // An odd number of quarter turns swaps the sides: a 2479×1000 picture turned once becomes
  // 1000×2479. The picture is moved so its centre sits on the new centre, rotated there and
  // painted, so it fills the new surface exactly.
  const bool sideways = quarter_turns % 2 != 0;
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, sideways ? height : width,
                                         sideways ? width : height));
  Cairo cr(cairo_create(out.get()));
  cairo_translate(cr.get(), cairo_image_surface_get_width(out.get()) / 2.0,
                  cairo_image_surface_get_height(out.get()) / 2.0);
  cairo_rotate(cr.get(), quarter_turns * M_PI / 2);
  cairo_translate(cr.get(), -width / 2.0, -height / 2.0);
  cairo_set_source_surface(cr.get(), image.get(), 0, 0);
  cairo_paint(cr.get());
  cairo_surface_flush(out.get());
  return out;
}

}  // namespace

// Two margins plus one spacing per line: three lines give 120 + 78 = 198 points, which leaves 60
// points under the last baseline at 138.
double text_page_height(const std::vector<std::string>& lines) {
  return 2 * kMarginPoints + kLinePoints * static_cast<double>(lines.size());
}

namespace {

// Draws the lines upright on a page just tall enough for them, then turns the whole scan.
Surface text_scan(const std::vector<std::string>& lines, int quarter_turns) {
  return turned(render_scan(lines, text_page_height(lines)), quarter_turns);
}

// `image` turned `degrees` clockwise about its centre, as a page fed askew
// into a scanner: the corners it brings in are white.
Surface askew(const Surface& image, double degrees) {
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Cairo cr(cairo_create(out.get()));
  // White is painted first because the turned picture no longer covers the corners; the output
  // keeps the input's size, so the picture's own corners are cut off.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_translate(cr.get(), width / 2.0, height / 2.0);
  cairo_rotate(cr.get(), degrees * M_PI / 180);
  cairo_translate(cr.get(), -width / 2.0, -height / 2.0);
  cairo_set_source_surface(cr.get(), image.get(), 0, 0);
  cairo_paint(cr.get());
  cairo_surface_flush(out.get());
  return out;
}

// `specks` dark grey dots 4 pixels across over `image`, where a fixed seed puts them.
void strew_grain(const Surface& image, int specks) {
  constexpr double kSpeckPixels = 4, kSpeckGrey = 0.3;
  // A fixed seed puts the specks in the same places on every run, so results that depend on them
  // repeat.
  std::mt19937 random(1);
  std::uniform_real_distribution<double> x(0, cairo_image_surface_get_width(image.get()));
  std::uniform_real_distribution<double> y(0, cairo_image_surface_get_height(image.get()));
  // No scale is set on this context, so positions and the 2-pixel radius are in pixels.
  Cairo cr(cairo_create(image.get()));
  cairo_set_source_rgb(cr.get(), kSpeckGrey, kSpeckGrey, kSpeckGrey);
  for (int i = 0; i < specks; ++i) {
    cairo_arc(cr.get(), x(random), y(random), kSpeckPixels / 2, 0, 2 * M_PI);
    cairo_fill(cr.get());
  }
  cairo_surface_flush(image.get());
}

// One byte a pixel, rows packed; the scans are grey, so any channel serves.
std::vector<unsigned char> gray_bytes(const Surface& image) {
  const int width = cairo_image_surface_get_width(image.get());
  const int rows = cairo_image_surface_get_height(image.get());
  // Rows are read through the stride, which may be wider than four bytes a pixel; in RGB24 each
  // pixel is a 32-bit word with blue in its low byte, the byte kept here.
  const int stride = cairo_image_surface_get_stride(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  std::vector<unsigned char> gray(static_cast<size_t>(width) * static_cast<size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x)
      gray[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(pixels[x] & 0xFF);
  }
  return gray;
}

// Colour samples three bytes a pixel (red, green, blue), rows packed.
std::vector<unsigned char> rgb_bytes(const Surface& image) {
  const int width = cairo_image_surface_get_width(image.get());
  const int rows = cairo_image_surface_get_height(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
  for (int y = 0; y < rows; ++y) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      unsigned char* out = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      // Red sits in bits 16 to 23 of each word, green in 8 to 15, blue in 0 to 7; the top byte is
      // unused in RGB24.
      out[0] = static_cast<unsigned char>(pixels[x] >> 16);
      out[1] = static_cast<unsigned char>(pixels[x] >> 8);
      out[2] = static_cast<unsigned char>(pixels[x]);
    }
  }
  return rgb;
}

// Converts the surface to packed samples once and gives jpeg_of_rows a callback pointing at row y
// of them; a row is width × 3 bytes in colour and width bytes in grey.
std::string jpeg_bytes(const Surface& image, bool colour) {
  const std::vector<unsigned char> samples = colour ? rgb_bytes(image) : gray_bytes(image);
  const int width = cairo_image_surface_get_width(image.get());
  const size_t row_bytes = static_cast<size_t>(width) * (colour ? 3 : 1);
  return jpeg_of_rows(width, cairo_image_surface_get_height(image.get()), colour,
                      [&](int y) { return samples.data() + static_cast<size_t>(y) * row_bytes; });
}

// An APP1 segment holding a big-endian EXIF block whose one entry is the orientation.
std::string exif_orientation_segment(int orientation) {
  using namespace std::string_literals;
  // The orientation, a SHORT, fills the first two of the entry's four value bytes, high byte
  // first, so only values up to 255 fit.
  const std::string tiff =
      "MM\x00\x2A\x00\x00\x00\x08"s          // header, first directory at 8
      "\x00\x01"s                            // one entry
      "\x01\x12\x00\x03\x00\x00\x00\x01"s +  // orientation, SHORT, 1
      std::string{'\0', static_cast<char>(orientation), '\0', '\0'} +
      "\x00\x00\x00\x00"s;  // no next directory
  const std::string body = "Exif\x00\x00"s + tiff;
  // The length counts its own two bytes and the body but not the FF E1 marker: 6 bytes of Exif
  // header and 26 of TIFF data give 34.
  const size_t length = body.size() + 2;
  return "\xFF\xE1"s + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
}

// zip_discard drops an archive without writing it, so an exception before zip_close leaves no
// finished file.
struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Releases one GObject reference; used for libgsf's outputs.
struct GObjectDeleter {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObject = std::unique_ptr<T, GObjectDeleter>;

// FALSE asks libgsf for a stream rather than a storage; a failed close throws like a failed write.
void write_stream(GsfOutfile* folder, const std::string& name, const std::string& bytes) {
  GObject<GsfOutput> stream(gsf_outfile_new_child(folder, name.c_str(), FALSE));
  if (!stream ||
      !gsf_output_write(stream.get(), bytes.size(),
                        reinterpret_cast<const guint8*>(bytes.data())) ||
      !gsf_output_close(stream.get()))
    throw std::runtime_error("cannot write the stream " + name);
}

}  // namespace

// Compresses rows at quality 90 into memory, asking row_at for each row by index from the top, one
// scanline per call. jpeg_mem_dest grows a malloc'd buffer, so the bytes are copied into a string
// and the buffer released with free. The const_cast is there because jpeg_write_scanlines takes
// non-const rows.
std::string jpeg_of_rows(int width, int height, bool colour,
                         const std::function<const unsigned char*(int)>& row_at) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = colour ? 3 : 1;
  jpeg.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  // jpeg_set_defaults reads in_color_space, so the colour space and components are set before it.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 90, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    auto* row = const_cast<unsigned char*>(row_at(static_cast<int>(jpeg.next_scanline)));
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// Numbers the objects from 1 in the order given, so objects[0] must be the catalog that the
// trailer's /Root names. Each object's byte offset is taken before it is appended: the first
// follows the 9-byte header, so it is at 9.
void write_pdf_objects(const fs::path& path, const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table has one entry more than there are objects, entry 0 being the free list's head.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char entry[24];
    // Each entry is exactly 20 bytes: a ten-digit offset, generation, n, and a space before the
    // newline, as the table's fixed layout needs.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // startxref gives the table's offset, taken before the table was appended.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  write_file(path, pdf);
}

namespace {

// An A4 page of `lines` at `dpi` on cream paper.
Surface colour_scan(const std::vector<std::string>& lines, double dpi) {
  return draw_page(lines, kA4Height, dpi, kCreamPaper);
}

// compressBound sizes the buffer for the worst case, and compress writes a zlib stream, which
// /FlateDecode reads; the string is then cut to the length compress reports.
std::string deflated(const std::vector<unsigned char>& bytes, const fs::path& path) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string packed(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, bytes.data(),
               static_cast<uLong>(bytes.size())) != Z_OK)
    throw std::runtime_error("cannot compress the picture for " + path.string());
  packed.resize(size);
  return packed;
}

// A one-page PDF whose page is covered by `image`, at its scan's size or
// `inches_wide` wide (the height in proportion), with `rotate` as its /Rotate.
void write_single_image_pdf(const fs::path& path, const Surface& image, bool colour, int rotate,
                            double inches_wide) {
  const int width = cairo_image_surface_get_width(image.get());
  const int height = cairo_image_surface_get_height(image.get());
  const std::string packed = deflated(colour ? rgb_bytes(image) : gray_bytes(image), path);
  // With no width given the picture is taken as 300 dpi: 2479 pixels become 2479 / 4.167 ≈ 595
  // points. The height keeps the pixels' ratio.
  const double points_wide = inches_wide > 0 ? inches_wide * 72 : width / kScanScale;
  const double points_high = points_wide * height / width;
  // The cm matrix scales the image's unit square to the whole page, then /Scan Do paints it.
  const std::string content =
      decimal_text(points_wide, 6) + " 0 0 " + decimal_text(points_high, 6) + " 0 0 cm /Scan Do";
  // Object numbers follow from this order: 1 catalog, 2 page tree, 3 page, 4 contents, 5 image,
  // matching every n 0 R reference.
  write_pdf_objects(
      path,
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + decimal_text(points_wide, 6) + " " +
           decimal_text(points_high, 6) + "] /Rotate " + std::to_string(rotate) +
           " /Contents 4 0 R /Resources << /XObject << /Scan 5 0 R >> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace " + (colour ? "/DeviceRGB" : "/DeviceGray") +
           " /BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
           " >>\nstream\n" + packed + "\nendstream"});
}

// A grey 300 dpi TIFF of one page per scan.
void write_tiff_scans(const fs::path& path, const std::vector<Surface>& scans) {
  struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
  };
  // TiffCloser closes the file on every exit, also when a throw leaves the loop part way.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
  if (!tiff) throw std::runtime_error("cannot create " + path.string());
  for (const Surface& scan : scans) {
    const int width = cairo_image_surface_get_width(scan.get());
    const int rows = cairo_image_surface_get_height(scan.get());
    TIFF* t = tiff.get();
    // Each scan is written as one grey 8-bit page, deflate-compressed, 64 rows to a strip, with
    // 300 dpi stated as its resolution.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // MINISBLACK makes 0 black, the same sense as cairo's grey bytes.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(kScanDpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(kScanDpi));
    std::vector<unsigned char> gray = gray_bytes(scan);
    for (int y = 0; y < rows; ++y) {
      if (TIFFWriteScanline(t, gray.data() + static_cast<size_t>(y) * width,
                            static_cast<uint32_t>(y), 0) < 0)
        throw std::runtime_error("cannot write " + path.string());
    }
    // TIFFWriteDirectory ends this page, so the next scan's fields start a new one and the file
    // holds one page per scan.
    if (!TIFFWriteDirectory(t)) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

// A 300 dpi scan of the lines, turned quarter_turns times clockwise, saved by cairo as PNG.
void write_text_png(const fs::path& path, const std::vector<std::string>& lines,
                    int quarter_turns) {
  const Surface image = text_scan(lines, quarter_turns);
  check(cairo_surface_write_to_png(image.get(), path.c_str()), path);
}

// Stores the picture turned so that a reader applying the tag sees it upright: tag 6 asks for a
// quarter turn clockwise, so the picture is stored three turns round and the reader's turn makes
// four. Tag 8 pairs with one stored turn and tag 3 with two; any other value stores it upright,
// though the tag is still written as given.
void write_text_jpeg(const fs::path& path, const std::vector<std::string>& lines,
                     int exif_orientation) {
  // How far a camera with this tag left the picture from upright, clockwise.
  const int stored_turns = exif_orientation == 3   ? 2
                           : exif_orientation == 6 ? 3
                           : exif_orientation == 8 ? 1
                                                   : 0;
  const std::string jpeg = jpeg_bytes(text_scan(lines, stored_turns), false);
  // The segment goes right after the start-of-image marker, where cameras put it.
  write_file(path, jpeg.substr(0, 2) + exif_orientation_segment(exif_orientation) + jpeg.substr(2));
}

// Any path not ending in .png is written as a colour JPEG.
void write_colour_scan(const fs::path& path, const std::vector<std::string>& lines, double dpi) {
  const Surface image = colour_scan(lines, dpi);
  if (path.extension() == ".png")
    check(cairo_surface_write_to_png(image.get(), path.c_str()), path);
  else
    write_file(path, jpeg_bytes(image, true));
}

// rotate goes into the page's /Rotate while scan_turns turns the pixels themselves, so the two can
// be set to agree or to disagree.
void write_rotated_scan_pdf(const fs::path& path, const std::vector<std::string>& lines, int rotate,
                            int scan_turns) {
  write_single_image_pdf(path, text_scan(lines, scan_turns), false, rotate, 0);
}

// The 600 dpi picture is sized as if it were 300 dpi unless inches_wide is set: 4958 pixels across
// give about 1190 points, twice the width of A4.
void write_poster_pdf(const fs::path& path, const std::vector<std::string>& lines,
                      double inches_wide) {
  write_single_image_pdf(path, colour_scan(lines, 600), true, 0, inches_wide);
}

// The ink of a born-digital page beside its text: a rule under the lines, a logo.
void draw_ornaments(cairo_t* cr, const PdfPage& page) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (page.ruled) {
    // The rule lies half a line below the last baseline: with two lines ending at 112, it is at
    // 125.
    const double y = kMarginPoints + kLinePoints * (static_cast<double>(page.lines.size()) + 0.5);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, kMarginPoints, y);
    cairo_line_to(cr, kA4Width - kMarginPoints, y);
    cairo_stroke(cr);
  }
  if (page.logo) {
    // A 60-point square in the top right corner, its left side at 595 − 60 − 60 = 475, with a disc
    // a third of the side in radius inside it.
    const double size = 60, left = kA4Width - kMarginPoints - size, top = kMarginPoints / 2;
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, left, top, size, size);
    cairo_stroke(cr);
    cairo_arc(cr, left + size / 2, top + size / 2, size / 3, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// `picture` pasted at its scan's size with its top left corner at `left`, `top` (points).
void paste_picture(cairo_t* cr, const Surface& picture, double left, double top) {
  cairo_save(cr);
  cairo_translate(cr, left, top);
  // Scaling by 1/4.167 makes each 300 dpi pixel 1/300 inch; save and restore keep the transform
  // from reaching later drawing.
  cairo_scale(cr, 1 / kScanScale, 1 / kScanScale);
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// A logo as a 300 dpi picture `size` points square: a black disc on white.
Surface picture_of_a_logo(double size) {
  // 40 points give 166 pixels, truncated from 166.67.
  const int pixels = static_cast<int>(size * kScanScale);
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels));
  Cairo cr(cairo_create(image.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_arc(cr.get(), pixels / 2.0, pixels / 2.0, pixels / 3.0, 0, 2 * M_PI);
  cairo_fill(cr.get());
  cairo_surface_flush(image.get());
  return image;
}

// The pictures pasted on a born-digital page: a small logo, a scan at its foot.
void draw_pictures(cairo_t* cr, const PdfPage& page) {
  if (page.picture_logo) paste_picture(cr, picture_of_a_logo(40), kMarginPoints, kMarginPoints / 2);
  if (page.pasted_scan.empty()) return;
  // Sized as text_page_height sizes a page, then placed so its bottom meets the page's foot at 842
  // − height.
  const double height =
      2 * kMarginPoints + kLinePoints * static_cast<double>(page.pasted_scan.size());
  paste_picture(cr, render_scan(page.pasted_scan, height), 0, kA4Height - height);
}

// Draws every page on one cairo PDF surface. Each page's size is set before its drawing, as cairo
// requires, and swapped for an odd number of quarter turns. Scanned pages are rendered upright on
// a full A4 scan, turned and pasted at the corner; the ornaments, pictures and stamp are then
// drawn in upright page coordinates on every page.
void write_pdf(const fs::path& path, const std::vector<PdfPage>& pages, const std::string& stamp) {
  Surface pdf(cairo_pdf_surface_create(path.c_str(), kA4Width, kA4Height));
  Cairo cr(cairo_create(pdf.get()));
  for (const auto& page : pages) {
    const bool sideways = page.quarter_turns % 2 != 0;
    cairo_pdf_surface_set_size(pdf.get(), sideways ? kA4Height : kA4Width,
                               sideways ? kA4Width : kA4Height);
    if (page.scanned) {
      paste_picture(cr.get(), turned(render_scan(page.lines, kA4Height), page.quarter_turns), 0, 0);
    } else {
      draw_lines(cr.get(), page.lines);
    }
    draw_ornaments(cr.get(), page);
    draw_pictures(cr.get(), page);
    if (!stamp.empty()) draw_stamp(cr.get(), stamp);
    cairo_show_page(cr.get());
  }
  // The context is destroyed before the surface is finished so cairo can complete the file; the
  // status check then reports any failure left on the surface.
  cr.reset();
  cairo_surface_finish(pdf.get());
  check(cairo_surface_status(pdf.get()), path);
}

// Builds a one-page PDF by hand whose text uses a CID-keyed font named by `font`, with no font
// program embedded: the descriptor names none. An encoding ending in -V sets the lines as columns
// from x = 480 leftwards, 36 points apart; otherwise lines run down from y = 700.
void write_cid_font_pdf(const fs::path& path, const std::vector<std::string>& lines,
                        const CidFont& font) {
  constexpr double kPoints = 24, kStep = 36;
  const bool vertical = font.encoding.ends_with("-V");
  std::string content;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string codes;  // UCS-2, big-endian, in hex
    const std::string units = utf16le(lines[i]);
    for (size_t at = 0; at + 1 < units.size(); at += 2) {
      // utf16le gives each unit low byte first; printing the high byte first yields big-endian
      // hex, so "A" becomes 0041.
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X", static_cast<unsigned char>(units[at + 1]),
                    static_cast<unsigned char>(units[at]));
      codes += hex;
    }
    const double step = kStep * static_cast<double>(i);
    const double x = vertical ? 480 - step : 72, y = vertical ? 760 : 700 - step;
    // to_string prints doubles with six decimals, so the size reads 24.000000; every content line
    // ends in a newline, so endstream needs none before it.
    content += "BT /F1 " + std::to_string(kPoints) + " Tf " + std::to_string(x) + " " +
               std::to_string(y) + " Td <" + codes + "> Tj ET\n";
  }
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type0 /BaseFont /" + font.name + " /Encoding /" + font.encoding +
          " /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + font.name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + font.ordering +
          ") /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
      "<< /Type /FontDescriptor /FontName /" + font.name +
          " /Flags 6 /FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
          "/CapHeight 880 /StemV 93 >>"};
  write_pdf_objects(path, objects);
}

// Hand-builds a PDF of `pages` pages that all draw the same black bar from object 3, while the
// tree's /Count states claimed_pages, which need not match. Object 2 stays a placeholder until the
// kids are known: pages are objects 4 onward, so two pages give "4 0 R 5 0 R ".
void write_page_tree_pdf(const fs::path& path, int64_t pages, int64_t claimed_pages) {
  const std::string bar = "0 0 0 rg 100 600 400 40 re f";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",  // the page tree, once its kids are known
      "<< /Length " + std::to_string(bar.size()) + " >>\nstream\n" + bar + "\nendstream"};
  std::string kids;
  for (int64_t i = 0; i < pages; ++i) {
    kids += std::to_string(objects.size() + 1) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(claimed_pages) + " >>";
  write_pdf_objects(path, objects);
}

void write_tiff(const fs::path& path, const std::vector<std::vector<std::string>>& pages,
                const std::vector<int>& quarter_turns) {
  // Pages past the end of quarter_turns stay upright.
  std::vector<Surface> scans;
  for (size_t page = 0; page < pages.size(); ++page)
    scans.push_back(text_scan(pages[page], page < quarter_turns.size() ? quarter_turns[page] : 0));
  write_tiff_scans(path, scans);
}

void write_askew_scan(const fs::path& path, const std::vector<std::string>& lines, double degrees) {
  // The extension picks the format: .png and .tif are written directly, anything else as a
  // one-image grey PDF. The vector holds the one scan because write_tiff_scans takes a list.
  std::vector<Surface> scans;
  scans.push_back(askew(text_scan(lines, 0), degrees));
  if (path.extension() == ".png")
    check(cairo_surface_write_to_png(scans.front().get(), path.c_str()), path);
  else if (path.extension() == ".tif")
    write_tiff_scans(path, scans);
  else
    write_single_image_pdf(path, scans.front(), false, 0, 0);
}

void write_askew_receipt(const fs::path& path, const std::vector<std::string>& lines,
                         double degrees) {
  // An 80 mm roll is 80 / 25.4 × 72 ≈ 226.8 points wide, which is 944 pixels at 300 dpi.
  constexpr double kRollPoints = 80 / 25.4 * 72;
  constexpr double kReceiptFontPoints = 8;
  // The page's layout, margins and line spacing, shrunk to the receipt's type.
  const double shrink = kReceiptFontPoints / kFontPoints;
  // Halving the scale draws 16-point type as 8-point, with margin and spacing halved too, while
  // the width keeps the roll's full 80 mm. Ten lines give 380 points of page, about 791 pixels
  // high.
  const double scale = kScanScale * shrink;
  Surface receipt(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                             static_cast<int>(kRollPoints * kScanScale),
                                             static_cast<int>(text_page_height(lines) * scale)));
  Cairo cr(cairo_create(receipt.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), scale, scale);
  draw_lines(cr.get(), lines);
  cairo_surface_flush(receipt.get());
  const Surface photo = askew(receipt, degrees);
  check(cairo_surface_write_to_png(photo.get(), path.c_str()), path);
}

void write_unstated_resolution_photo(const fs::path& path, const std::vector<std::string>& lines,
                                     double dpi, double degrees, int grain_specks) {
  // Drawn at dpi, turned askew and only then speckled, so the grain also falls on the white
  // corners.
  const Surface photo = askew(draw_page(lines, text_page_height(lines), dpi, kWhitePaper), degrees);
  strew_grain(photo, grain_specks);
  // Cairo writes no pHYs chunk; libjpeg's JFIF header states a density of 1:1
  // with no unit.
  if (path.extension() == ".png")
    check(cairo_surface_write_to_png(photo.get(), path.c_str()), path);
  else
    write_file(path, jpeg_bytes(photo, false));
}

void write_small_picture(const fs::path& path, const std::vector<std::string>& lines, int width,
                         int height, double text_pixels, bool framed) {
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Cairo cr(cairo_create(image.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  // Laid out as a page's lines are, scaled so that the font is `text_pixels`
  // high: half a character in from the left, the lines' middle at the picture's.
  const double scale = text_pixels / kFontPoints;
  // For one line the middle is 60 + 26 × 2 / 2 − 6.4 = 79.6 points, a little above its baseline at
  // 86. The three transforms below map that point and the left margin to half a character in from
  // the left and half the height down, in pixels.
  const double middle =
      kMarginPoints + kLinePoints * (static_cast<double>(lines.size()) + 1) / 2 - kFontPoints / 2.5;
  cairo_translate(cr.get(), text_pixels / 2, height / 2.0);
  cairo_scale(cr.get(), scale, scale);
  cairo_translate(cr.get(), -kMarginPoints, -middle);
  draw_lines(cr.get(), lines);
  if (framed) {
    constexpr double kFramePixels = 3, kFrameInset = 4;
    // Resetting the matrix puts the frame in pixels: a 3-pixel line around a rectangle inset 4
    // pixels from each edge.
    cairo_identity_matrix(cr.get());
    cairo_set_line_width(cr.get(), kFramePixels);
    cairo_rectangle(cr.get(), kFrameInset, kFrameInset, width - 2 * kFrameInset,
                    height - 2 * kFrameInset);
    cairo_stroke(cr.get());
  }
  cairo_surface_flush(image.get());
  check(cairo_surface_write_to_png(image.get(), path.c_str()), path);
}

// Nothing paints a background, so only the black text is opaque.
void write_transparent_png(const fs::path& path, const std::vector<std::string>& lines) {
  const double height = text_page_height(lines);
  // A new surface is transparent black; cairo writes it unpremultiplied.
  Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                           static_cast<int>(kA4Width * kScanScale),
                                           static_cast<int>(height * kScanScale)));
  Cairo cr(cairo_create(image.get()));
  cairo_scale(cr.get(), kScanScale, kScanScale);
  draw_lines(cr.get(), lines);
  cairo_surface_flush(image.get());
  check(cairo_surface_write_to_png(image.get(), path.c_str()), path);
}

// Most significant byte first, so 256 becomes 00 00 01 00.
std::string big_endian(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
  return bytes;
}

// The length counts the data only, and the CRC covers the type and data but not the length, as PNG
// chunks require.
std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return big_endian(static_cast<uint32_t>(data.size())) + body +
         big_endian(static_cast<uint32_t>(crc));
}

// Writes the PNG signature, an IHDR giving size and interlacing, and IEND, with no image data
// chunk, so the file states its dimensions without pixels to decode.
void write_png_header(const fs::path& path, uint32_t width, uint32_t height, bool interlaced) {
  // 8-bit grey, deflate, adaptive filtering.
  const std::string header = big_endian(width) + big_endian(height) +
                             std::string("\x08\x00\x00\x00", 4) + (interlaced ? '\1' : '\0');
  write_file(path, "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IEND", ""));
}

// zip_source_buffer is told not to free the bytes, so libzip reads them without owning them; if
// zip_file_add fails the source is still ours and is freed here.
void write_zip(const fs::path& path, const NamedBytes& entries) {
  int error = 0;
  std::unique_ptr<zip_t, ZipDeleter> archive(
      zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw std::runtime_error("cannot add " + name + " to " + path.string());
    }
  }
  // The buffers are read when the archive is written, so it closes while `entries` lives.
  if (zip_close(archive.get()) != 0) throw std::runtime_error("cannot write " + path.string());
  // zip_close frees the archive on success, so the pointer is given up; after a failed close the
  // deleter discards it instead.
  archive.release();
}

// Assembles a workbook as zip entries: one worksheet part per sheet, numbered from 1 with
// relationships rId1, rId2 and so on, the shared strings and styles parts only when non-empty, and
// the package and workbook relationships. Each sheet's doctype text goes before its worksheet
// element and its rows inside sheetData as given.
void write_xlsx(const fs::path& path, const XlsxBook& book) {
  constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string relationships_namespace =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const auto relationship = [&](const std::string& id, const std::string& type,
                                const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + relationships_namespace + "/" + type +
           "\" Target=\"" + target + "\"/>";
  };
  std::string sheets, relationships;
  NamedBytes parts;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets +=
        "<sheet name=\"" + book.sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relationships += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
    parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                     book.sheets[i].doctype + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" +
                         book.sheets[i].rows + "</sheetData></worksheet>"});
  }
  if (!book.shared_strings.empty())
    parts.push_back({"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\">" +
                                                 book.shared_strings + "</sst>"});
  if (!book.styles.empty())
    parts.push_back({"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain + "\">" +
                                          book.styles + "</styleSheet>"});
  // names_absent_parts adds the relationship even when the part was not written, so the workbook
  // then refers to a part the archive lacks.
  if (!book.shared_strings.empty() || book.names_absent_parts)
    relationships += relationship("rIdStrings", "sharedStrings", "sharedStrings.xml");
  if (!book.styles.empty() || book.names_absent_parts)
    relationships += relationship("rIdStyles", "styles", "styles.xml");
  const std::string relationships_start =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  parts.push_back({"_rels/.rels", relationships_start +
                                      relationship("rId1", "officeDocument", "xl/workbook.xml") +
                                      "</Relationships>"});
  parts.push_back(
      {"xl/_rels/workbook.xml.rels", relationships_start + relationships + "</Relationships>"});
  parts.push_back({"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" +
                                          relationships_namespace + "\"><sheets>" + sheets +
                                          "</sheets></workbook>"});
  write_zip(path, parts);
}

// Writes an OLE compound file with libgsf. A stream named with slashes goes into nested storages,
// each made once when first needed: "a/b/c" makes storage "a", then "a/b", then stream c in it.
void write_compound_file(const fs::path& path, const NamedBytes& streams) {
  gsf_init();
  GError* error = nullptr;
  GObject<GsfOutput> file(gsf_output_stdio_new(path.c_str(), &error));
  if (!file) {
    g_clear_error(&error);
    throw std::runtime_error("cannot create " + path.string());
  }
  GObject<GsfOutfile> root(gsf_outfile_msole_new(file.get()));
  // Storages by their path ("a", "a/b"); a deeper one sorts after its parent.
  std::map<std::string, GObject<GsfOutfile>> storages;
  // A std::function lets the lambda call itself to make parents; storages[path] inserts an empty
  // slot on first lookup, which the check below fills.
  const std::function<GsfOutfile*(const std::string&)> storage = [&](const std::string& path) {
    if (path.empty()) return root.get();
    auto& made = storages[path];
    if (!made) {
      const size_t slash = path.rfind('/');
      GsfOutfile* parent = storage(slash == std::string::npos ? "" : path.substr(0, slash));
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      made.reset(GSF_OUTFILE(gsf_outfile_new_child(parent, name.c_str(), TRUE)));
    }
    return made.get();
  };
  for (const auto& [name, bytes] : streams) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
      write_stream(root.get(), name, bytes);
    else
      write_stream(storage(name.substr(0, slash)), name.substr(slash + 1), bytes);
  }
  // In the path-sorted map a child such as "a/b" follows "a", so walking it backwards closes each
  // storage before its parent, and the root closes last.
  for (auto it = storages.rbegin(); it != storages.rend(); ++it)
    gsf_output_close(GSF_OUTPUT(it->second.get()));
  if (!gsf_output_close(GSF_OUTPUT(root.get())))
    throw std::runtime_error("cannot write " + path.string());
}

// Finds every stream entry with this name and points them all at the start sector and size of the
// largest, so several entries share one stream's data.
void share_compound_stream(const fs::path& path, std::string_view name) {
  // A directory entry (128 bytes, in sectors after the 512-byte header):
  // the UTF-16 name, its length in bytes with the NUL, the entry's type
  // (2, a stream), then its first sector and size.
  constexpr size_t kEntryBytes = 128, kNameLength = 64, kType = 66, kStart = 116, kSize = 120;
  std::string file = read_file(path);
  const std::string wanted = utf16le(name);
  const auto number = [&](size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
      value |= uint64_t{static_cast<unsigned char>(file[at + i])} << (8 * i);
    return value;
  };
  std::vector<size_t> entries;
  // Every 128-byte block after the header is tested, matched on the stored name length, the stream
  // type and the name's UTF-16 bytes; for "Data" that is 8 bytes with a length field of 10.
  for (size_t at = 512; at + kEntryBytes <= file.size(); at += kEntryBytes)
    if (number(at + kNameLength, 2) == wanted.size() + 2 && file[at + kType] == 2 &&
        file.compare(at, wanted.size(), wanted) == 0)
      entries.push_back(at);
  if (entries.empty()) throw std::runtime_error("no stream named so in " + path.string());
  const size_t largest = *std::max_element(entries.begin(), entries.end(), [&](size_t a, size_t b) {
    return number(a + kSize, 4) < number(b + kSize, 4);
  });
  // The eight bytes at kStart hold the start sector and then the size, so both are copied
  // together.
  for (const size_t at : entries) file.replace(at + kStart, 8, file, largest + kStart, 8);
  write_file(path, file);
}

// A zeroed header of header_bytes, then 16 bytes per entry: tag, flags and value, all
// little-endian. An entry with tag 0x10 and value 1 appends 10 00 00 00, 06 00 00 00, then 01 and
// seven zero bytes.
std::string msg_fixed_properties(size_t header_bytes,
                                 const std::vector<std::pair<uint32_t, uint64_t>>& entries) {
  std::string stream(header_bytes, '\0');
  const auto put = [&](uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) stream += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (const auto& [tag, value] : entries) {
    put(tag, 4);
    put(0x06, 4);  // readable, writable
    put(value, 8);
  }
  return stream;
}

// Each code point becomes one UTF-16 unit or a surrogate pair, low byte first, and a malformed
// UTF-8 sequence becomes U+FFFD. U+1F600 gives the pair D83D DE00, written as 3D D8 00 DE.
std::string utf16le(std::string_view utf8) {
  std::string bytes;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    UChar units[2];
    int32_t count = 0;
    [[maybe_unused]] UBool failed = false;  // two units always fit
    U16_APPEND(units, count, 2, c < 0 ? 0xFFFD : c, failed);
    for (int32_t u = 0; u < count; ++u) {
      bytes += static_cast<char>(units[u] & 0xFF);
      bytes += static_cast<char>(units[u] >> 8);
    }
  }
  return bytes;
}

}  // namespace kestrova::testing
