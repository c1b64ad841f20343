#include "sidecar/ocr/doubtful_lines.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace kestrova::sidecar {

namespace {

// Words of a clean page read at 80 and above; a Chinese line read with the
// Latin languages at 55 and below.
constexpr float kDoubtfulWordConfidence = 60;

struct LineTally {
  int words = 0;
  int doubtful = 0;
  bool mostly_doubtful() const { return doubtful * 2 > words; }
};

}  // namespace

bool has_doubtful_line(tesseract::TessBaseAPI& reader) {
  const std::unique_ptr<tesseract::ResultIterator> word(reader.GetIterator());
  if (!word) return false;
  LineTally line;
  do {
    if (word->Empty(tesseract::RIL_WORD)) continue;
    if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      if (line.mostly_doubtful()) return true;
      line = {};
    }
    ++line.words;
    if (word->Confidence(tesseract::RIL_WORD) < kDoubtfulWordConfidence) ++line.doubtful;
  } while (word->Next(tesseract::RIL_WORD));
  return line.mostly_doubtful();
}

}  // namespace kestrova::sidecar
