#include "sidecar/ocr/square_characters.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace kestrova::sidecar {

namespace {

// Capitals and digits are 0.5 to 0.8 times as wide as tall, small letters
// less on the mean for the narrow ones among them ("i", "l", "t"); a Han
// character 0.9 to 1.1, whatever Latin letter it is read as.
constexpr double kMinSquareWidthShare = 0.85;

}  // namespace

bool reads_square_characters(tesseract::TessBaseAPI& reader) {
  const std::unique_ptr<tesseract::ResultIterator> symbol(reader.GetIterator());
  if (!symbol) return false;
  double width_shares = 0;
  int symbols = 0;
  do {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (symbol->Empty(tesseract::RIL_SYMBOL) ||
        !symbol->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom) || bottom <= top)
      continue;
    width_shares += static_cast<double>(right - left) / (bottom - top);
    ++symbols;
  } while (symbol->Next(tesseract::RIL_SYMBOL));
  return symbols > 0 && width_shares / symbols >= kMinSquareWidthShare;
}

}  // namespace kestrova::sidecar
