#include "sidecar/ocr/pdf_page_rendering.h"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sidecar/ocr/page_picture.h"

namespace kestrova::sidecar {

namespace {

// The ink check looks at a coarse drawing: more than this share of the page
// dark outside the text's boxes is more than a rule. A poster's drawing is
// coarser still: the check runs before a request waits its turn, so it is
// small enough for several to run at once.
constexpr double kInkCheckDpi = 72;
constexpr int64_t kMaxInkCheckPixels = 2'000'000;
constexpr double kUnexplainedInkShare = 0.001;
constexpr unsigned char kInkLevel = 160;  // darker than this is ink
constexpr unsigned char kPaper = 255;
constexpr double kTextBoxMarginPoints = 2;  // anti-aliasing bleeds past a glyph's box

// `dpi`, or less for a page that would draw more than `max_pixels` at it.
double dpi_within(const poppler::page& page, double dpi, int64_t max_pixels) {
  const poppler::rectf box = page.page_rect();
  const double pixels_at_72 = std::max(1.0, box.width() * box.height());
  return std::min(dpi, std::sqrt(static_cast<double>(max_pixels) / pixels_at_72) * 72);
}

poppler::image render_gray(const poppler::page& page, double dpi) {
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  return renderer.render_page(&page, dpi, dpi);
}

struct PixelBox {
  int left, top, right, bottom;  // right and bottom excluded
};

// The page's text boxes in the pixels of a `width` x `height` drawing at `dpi`.
std::vector<PixelBox> text_boxes(const poppler::page& page, int width, int height, double dpi) {
  const double scale = dpi / 72;
  const auto to_pixel = [&](double points, int limit) {
    return std::clamp(static_cast<int>(points * scale), 0, limit);
  };
  std::vector<PixelBox> boxes;
  for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
    const poppler::rectf area = box.bbox();
    // A vertical line's box starts at its glyphs' origin, which stands at
    // their middle: the glyphs reach half a box to the left of it.
    const bool vertical =
        box.has_font_info() && box.get_wmode() == poppler::text_box::vertical_wmode;
    const double reach = vertical ? area.width() / 2 : 0;
    boxes.push_back({to_pixel(area.left() - reach - kTextBoxMarginPoints, width),
                     to_pixel(area.top() - kTextBoxMarginPoints, height),
                     to_pixel(area.right() + kTextBoxMarginPoints + 1, width),
                     to_pixel(area.bottom() + kTextBoxMarginPoints + 1, height)});
  }
  return boxes;
}

unsigned char* pixel_row(poppler::image& picture, int y) {
  return reinterpret_cast<unsigned char*>(picture.data()) +
         static_cast<size_t>(y) * picture.bytes_per_row();
}

void paint_text_boxes_white(const poppler::page& page, poppler::image& picture, double dpi) {
  for (const PixelBox& box : text_boxes(page, picture.width(), picture.height(), dpi))
    for (int y = box.top; y < box.bottom; ++y)
      std::memset(pixel_row(picture, y) + box.left, kPaper, box.right - box.left);
}

}  // namespace

bool shows_unexplained_ink(const poppler::page& page) {
  const double dpi = dpi_within(page, kInkCheckDpi, kMaxInkCheckPixels);
  poppler::image picture = render_gray(page, dpi);
  if (!picture.is_valid()) return false;
  paint_text_boxes_white(page, picture, dpi);
  size_t ink = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const unsigned char* row = pixel_row(picture, y);
    ink += std::count_if(row, row + picture.width(), [](unsigned char v) { return v < kInkLevel; });
  }
  const double area = static_cast<double>(picture.width()) * picture.height();
  return static_cast<double>(ink) > kUnexplainedInkShare * area;
}

double recognition_dpi(const poppler::page& page) {
  return dpi_within(page, kRecognitionDpi, kMaxRecognisedPixels);
}

PixPtr rendered_picture(const poppler::page& page, bool text_layer_hidden) {
  const double dpi = recognition_dpi(page);
  poppler::image rendering = render_gray(page, dpi);
  if (!rendering.is_valid()) return nullptr;
  if (text_layer_hidden) paint_text_boxes_white(page, rendering, dpi);
  return gray_picture(reinterpret_cast<const unsigned char*>(rendering.const_data()),
                      rendering.width(), rendering.height(), rendering.bytes_per_row(),
                      static_cast<int>(dpi));
}

}  // namespace kestrova::sidecar
