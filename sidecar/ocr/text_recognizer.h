#pragma once
// Text recognition with tesseract in the sidecar's languages (English, French,
// Simplified Chinese). One recogniser serves one thread at a time.
#include <memory>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/reading_bounds.h"

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace kestrova::sidecar {

inline constexpr const char* kOcrLanguages = "eng+fra+chi_sim";

class TextRecognizer {
 public:
  // Loads the languages; RequestError 503 when tesseract cannot.
  TextRecognizer();
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // A grey picture, one byte per pixel, rows `bytes_per_row` apart. Both
  // readers stop early once `deadline` passes: what they answer then is partial.
  PageText read_gray(const unsigned char* pixels, int width, int height, int bytes_per_row, int dpi,
                     const ReadingDeadline& deadline);
  // A picture as leptonica reads it from a file; one without a resolution counts as 300 dpi.
  PageText read_picture(Pix* picture, const ReadingDeadline& deadline);

 private:
  PageText recognise(const ReadingDeadline& deadline);

  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace kestrova::sidecar
