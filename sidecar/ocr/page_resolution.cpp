#include "sidecar/ocr/page_resolution.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sidecar/ocr/page_ink.h"

namespace kestrova::sidecar {

namespace {

constexpr int kUnknownPageDpi = 300;
// The tesseract command's estimate is this many times the median height of
// a page's letters (body text of about 10 points).
constexpr double kDpiPerLetterPixel = 17;
// Shapes shorter than this are specks; taller or wider than this share of
// the page, rules, frames and pictures.
constexpr int kMinLetterPixels = 4;
constexpr int kMaxLetterShareOfPage = 8;
// Fewer letters than this show no usual height.
constexpr size_t kMinLetters = 20;

struct BoxaDeleter {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};

bool is_credible(int dpi) { return dpi >= kMinCredibleDpi && dpi <= kMaxCredibleDpi; }

std::vector<int> letter_heights(Pix* ink) {
  std::vector<int> heights;
  const std::unique_ptr<Boxa, BoxaDeleter> shapes(pixConnCompBB(ink, 8));
  if (!shapes) return heights;
  const int max_width = pixGetWidth(ink) / kMaxLetterShareOfPage;
  const int max_height = pixGetHeight(ink) / kMaxLetterShareOfPage;
  for (int i = 0, n = boxaGetCount(shapes.get()); i < n; ++i) {
    l_int32 x = 0, y = 0, width = 0, height = 0;
    boxaGetBoxGeometry(shapes.get(), i, &x, &y, &width, &height);
    if (height >= kMinLetterPixels && height <= max_height && width <= max_width)
      heights.push_back(height);
  }
  return heights;
}

int estimated_resolution(Pix* page) {
  const PixPtr ink = page_ink(page);
  std::vector<int> heights = ink ? letter_heights(ink.get()) : std::vector<int>{};
  if (heights.size() < kMinLetters) return kUnknownPageDpi;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  const auto dpi = static_cast<int>(std::lround(*middle * kDpiPerLetterPixel));
  return std::clamp(dpi, kMinCredibleDpi, kMaxCredibleDpi);
}

}  // namespace

int reading_resolution(Pix* page) {
  const int stated = pixGetXRes(page);
  return is_credible(stated) ? stated : estimated_resolution(page);
}

}  // namespace kestrova::sidecar
