#include "sidecar/ocr/png_gray_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

#include "sidecar/file_head.h"
#include "sidecar/ocr/reduced_rows.h"

namespace kestrova::sidecar {

namespace {

void stop_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore_warning(png_structp, png_const_charp) {}

// Everything the reading changes lives here, on the heap: a jump back out of
// libpng leaves the locals of the function that set it up undefined.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::optional<ReducedRows> picture;
  std::vector<png_byte> row;
  std::vector<unsigned char> gray;
  int channels = 1;  // grey, or grey and alpha

  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Expands palettes, small depths and a transparent colour (to alpha), drops
// 16-bit precision, mixes colour to grey.
void ask_for_gray_bytes(png_structp png, png_infop info) {
  png_set_expand(png);
  png_set_strip_16(png);
  const png_byte colour = png_get_color_type(png, info);
  if (colour & PNG_COLOR_MASK_COLOR || colour == PNG_COLOR_TYPE_PALETTE)
    png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  png_read_update_info(png, info);
}

void set_resolution(PngRead& r, int reduction) {
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (!png_get_pHYs(r.png, r.info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER) return;
  constexpr double kMetresPerInch = 0.0254;
  pixSetResolution(r.picture->picture(), static_cast<l_int32>(x * kMetresPerInch / reduction + 0.5),
                   static_cast<l_int32>(y * kMetresPerInch / reduction + 0.5));
}

// The grey of a pixel laid on white paper, as a viewer shows a transparent
// picture: text on a transparent background is often black on black once
// its alpha is dropped.
uint32_t gray_on_white(const png_byte* pixel, int channels) {
  if (channels == 1) return pixel[0];
  const uint32_t alpha = pixel[1];
  return (pixel[0] * alpha + 255 * (255 - alpha) + 127) / 255;
}

bool read_into(PngRead& r, FILE* in, int reduction) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_init_io(r.png, in);
  png_read_info(r.png, r.info);
  if (png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE) return false;
  ask_for_gray_bytes(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  r.channels = png_get_channels(r.png, r.info);
  if (r.channels > 2) return false;
  r.picture.emplace(width, height, reduction);
  if (!r.picture->picture()) return false;
  set_resolution(r, reduction);
  r.row.resize(png_get_rowbytes(r.png, r.info));
  r.gray.resize(width);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(r.png, r.row.data(), nullptr);
    for (png_uint_32 x = 0; x < width; ++x)
      r.gray[x] = static_cast<unsigned char>(gray_on_white(&r.row[x * r.channels], r.channels));
    r.picture->add(y, r.gray.data());
  }
  return true;
}

}  // namespace

PixPtr read_png_gray(const std::filesystem::path& file, int reduction) {
  const std::unique_ptr<FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in || reduction < 1) return nullptr;
  auto r = std::make_unique<PngRead>();
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_on_error, ignore_warning);
  if (!r->png) return nullptr;
  r->info = png_create_info_struct(r->png);
  if (!r->info || !read_into(*r, in.get(), reduction)) return nullptr;
  return std::move(*r->picture).take();
}

}  // namespace kestrova::sidecar
