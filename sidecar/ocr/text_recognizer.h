#pragma once
// Text recognition with tesseract in the sidecar's languages (English, French,
// Simplified Chinese). Each page is first turned upright and its script told
// by orientation detection, then read with the languages of that script; a
// page read with little confidence (another script on it) is read again with
// every language and the reading of higher confidence kept. The readers of a
// language set load on first use; the two sets used last stay loaded. One recogniser
// serves one thread at a time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/reading_bounds.h"

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace kestrova::sidecar {

class TextRecognizer {
 public:
  // Loads orientation detection and the Latin languages; RequestError 503
  // when tesseract cannot.
  TextRecognizer();
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // A picture of a page, any way up; one without a resolution counts as 300
  // dpi. Stops early once `deadline` passes: what it answers then is partial.
  // RequestError 503 when the languages the page needs cannot load.
  PageText read_picture(Pix* picture, const ReadingDeadline& deadline);

 private:
  tesseract::TessBaseAPI& reader_for(std::string_view languages);
  // Reads an upright `page` with `languages`.
  PageText read_with(std::string_view languages, Pix* page, int dpi,
                     const ReadingDeadline& deadline);
  // Reads the picture set on `reader`; the caller clears it.
  PageText recognise(tesseract::TessBaseAPI& reader, const ReadingDeadline& deadline);

  std::unique_ptr<tesseract::TessBaseAPI> detector_;
  struct Reader {
    std::string languages;
    std::unique_ptr<tesseract::TessBaseAPI> api;
  };
  std::vector<Reader> readers_;  // the one used last at the back
};

}  // namespace kestrova::sidecar
