#include "sidecar/ocr/text_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include "sidecar/ocr/recognised_text.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr int kAssumedDpi = 300;
constexpr size_t kLanguageCount = 3;

// Init answers 0 when the first language loads; every one must.
bool load_languages(tesseract::TessBaseAPI& api) {
  if (api.Init(nullptr, kOcrLanguages, tesseract::OEM_LSTM_ONLY) != 0) return false;
  std::vector<std::string> loaded;
  api.GetLoadedLanguagesAsVector(&loaded);
  return loaded.size() == kLanguageCount;
}

}  // namespace

TextRecognizer::TextRecognizer() : api_(std::make_unique<tesseract::TessBaseAPI>()) {
  if (!load_languages(*api_)) throw RequestError(503, "text recognition is not available");
  api_->SetPageSegMode(tesseract::PSM_AUTO);
}

TextRecognizer::~TextRecognizer() { api_->End(); }

PageText TextRecognizer::read_gray(const unsigned char* pixels, int width, int height,
                                   int bytes_per_row, int dpi, const ReadingDeadline& deadline) {
  api_->SetImage(pixels, width, height, 1, bytes_per_row);
  api_->SetSourceResolution(dpi);
  return recognise(deadline);
}

PageText TextRecognizer::read_picture(Pix* picture, const ReadingDeadline& deadline) {
  api_->SetImage(picture);
  if (pixGetXRes(picture) <= 0) api_->SetSourceResolution(kAssumedDpi);
  return recognise(deadline);
}

PageText TextRecognizer::recognise(const ReadingDeadline& deadline) {
  // Tesseract asks OpenMP for a team of threads per text line. Requests already
  // run side by side, and on a busy machine the team's waiting costs ten times
  // the work, so each request recognises on its own thread. The setting is the
  // calling thread's.
  omp_set_max_active_levels(0);
  // Recognition asks between words whether to go on; a page of many lines
  // can take minutes.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = [](void* deadline, int) {
    return static_cast<const ReadingDeadline*>(deadline)->passed();
  };
  monitor.cancel_this = const_cast<ReadingDeadline*>(&deadline);
  std::unique_ptr<char[]> raw(api_->Recognize(&monitor) == 0 ? api_->GetUTF8Text() : nullptr);
  PageText page{tidy_recognised_text(raw ? raw.get() : ""), 0};
  if (!page.text.empty()) page.confidence = std::max(0, api_->MeanTextConf()) / 100.0;
  api_->Clear();
  return page;
}

}  // namespace kestrova::sidecar
