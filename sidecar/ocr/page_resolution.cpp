#include "sidecar/ocr/page_resolution.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sidecar/ocr/page_ink.h"

namespace kestrova::sidecar {

namespace {

constexpr int kUnknownPageDpi = 300;
// The tesseract command takes the height that a quarter of a page's shapes
// reach or pass as the height of its small letters, its lines as 1.25 times
// that, and a line of body text as a tenth of an inch. The median shape would
// be a stroke of a Han character, or the grain of a photo's paper: a third
// of the resolution.
constexpr double kLetterQuantile = 0.75;
constexpr double kDpiPerLetterPixel = 1.25 * 10;
// Shapes shorter than this are specks, as the command counts them; taller or
// wider than this share of the page, rules, frames and pictures.
constexpr int kMinLetterPixels = 7;
constexpr int kMaxLetterShareOfPage = 8;
// Fewer letters than this show no usual height.
constexpr size_t kMinLetters = 20;

struct BoxaDeleter {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};

bool is_credible(int dpi) { return dpi >= kMinCredibleDpi && dpi <= kMaxCredibleDpi; }

// The heights of the shapes of ink on `page` that may be letters.
std::vector<int> letter_heights(Pix* page) {
  std::vector<int> heights;
  const PixPtr ink = page_ink(page);
  const std::unique_ptr<Boxa, BoxaDeleter> shapes(ink ? pixConnCompBB(ink.get(), 8) : nullptr);
  if (!shapes) return heights;
  const int max_width = pixGetWidth(page) / kMaxLetterShareOfPage;
  const int max_height = pixGetHeight(page) / kMaxLetterShareOfPage;
  for (int i = 0, n = boxaGetCount(shapes.get()); i < n; ++i) {
    l_int32 x = 0, y = 0, width = 0, height = 0;
    boxaGetBoxGeometry(shapes.get(), i, &x, &y, &width, &height);
    if (height >= kMinLetterPixels && height <= max_height && width <= max_width)
      heights.push_back(height);
  }
  return heights;
}

int estimated_resolution(Pix* page) {
  std::vector<int> heights = letter_heights(page);
  if (heights.size() < kMinLetters) return kUnknownPageDpi;
  const auto letter = heights.begin() + static_cast<std::ptrdiff_t>(
                                            static_cast<double>(heights.size()) * kLetterQuantile);
  std::nth_element(heights.begin(), letter, heights.end());
  const auto dpi = static_cast<int>(std::lround(*letter * kDpiPerLetterPixel));
  return std::clamp(dpi, kMinCredibleDpi, kMaxCredibleDpi);
}

}  // namespace

int reading_resolution(Pix* page) {
  const int stated = pixGetXRes(page);
  return is_credible(stated) ? stated : estimated_resolution(page);
}

bool shows_letters(Pix* page) { return letter_heights(page).size() >= kMinLetters; }

}  // namespace kestrova::sidecar
