#include "sidecar/ocr/text_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <vector>

#include "sidecar/ocr/page_layout.h"
#include "sidecar/ocr/pix_ptr.h"
#include "sidecar/ocr/recognised_text.h"
#include "sidecar/ocr/script_languages.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr int kAssumedDpi = 300;
// A page read with less confidence than this may hold a script its languages
// cannot read (Chinese lines on a mostly English page): it is read again with
// every language, and the reading of higher confidence kept. Clean pages in
// one script read at 0.9 and above.
constexpr double kConfidentReading = 0.85;
// Each set of languages loaded costs 50 to 70 MB (the Latin pair, Chinese, all
// three): a recogniser keeps the two used last, so that one holding every set
// does not take the process past 300 MB while it reads a large page.
constexpr size_t kMaxLoadedLanguageSets = 2;

[[noreturn]] void not_available() { throw RequestError(503, "text recognition is not available"); }

std::vector<std::string> split_languages(std::string_view languages) {
  std::vector<std::string> names;
  for (size_t start = 0; start <= languages.size();) {
    const size_t end = std::min(languages.find('+', start), languages.size());
    names.emplace_back(languages.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Init answers 0 when the first language loads; every one must.
std::unique_ptr<tesseract::TessBaseAPI> load(std::string_view languages,
                                             tesseract::OcrEngineMode mode) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  const std::string names(languages);
  if (api->Init(nullptr, names.c_str(), mode) != 0) not_available();
  // Tesseract talks of every page with too little text to tell its
  // orientation, or without a resolution; the reply tells what was read.
  api->SetVariable("debug_file", "/dev/null");
  std::vector<std::string> loaded;
  api->GetLoadedLanguagesAsVector(&loaded);
  if (loaded.size() != split_languages(languages).size()) not_available();
  return api;
}

}  // namespace

TextRecognizer::TextRecognizer() : detector_(load("osd", tesseract::OEM_TESSERACT_ONLY)) {
  detector_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
  reader_for(languages_for_script("Latin"));
}

TextRecognizer::~TextRecognizer() {
  for (auto& reader : readers_) reader.api->End();
  detector_->End();
}

tesseract::TessBaseAPI& TextRecognizer::reader_for(std::string_view languages) {
  const auto named = [&](const Reader& r) { return r.languages == languages; };
  auto found = std::find_if(readers_.begin(), readers_.end(), named);
  if (found == readers_.end()) {
    if (readers_.size() >= kMaxLoadedLanguageSets) {
      readers_.front().api->End();
      readers_.erase(readers_.begin());
    }
    auto api = load(languages, tesseract::OEM_LSTM_ONLY);
    api->SetPageSegMode(tesseract::PSM_AUTO);
    readers_.push_back({std::string(languages), std::move(api)});
    return *readers_.back().api;
  }
  // The most recently used last: the first is the one to free.
  std::rotate(found, found + 1, readers_.end());
  return *readers_.back().api;
}

PageText TextRecognizer::read_picture(Pix* picture, const ReadingDeadline& deadline) {
  const int dpi = pixGetXRes(picture) > 0 ? pixGetXRes(picture) : kAssumedDpi;
  const PageLayout layout = detect_page_layout(*detector_, picture, dpi);
  const PixPtr upright(layout.quarter_turns ? pixRotateOrth(picture, layout.quarter_turns)
                                            : nullptr);
  Pix* page = upright ? upright.get() : picture;
  const std::string_view languages = languages_for_script(layout.script);
  PageText text = read_with(languages, page, dpi, deadline);
  // A blank page (the back of a sheet) has nothing another language could read.
  if (languages == kAllOcrLanguages || text.text.empty() || text.confidence >= kConfidentReading)
    return text;
  PageText every = read_with(kAllOcrLanguages, page, dpi, deadline);
  return every.confidence > text.confidence ? every : text;
}

PageText TextRecognizer::read_with(std::string_view languages, Pix* page, int dpi,
                                   const ReadingDeadline& deadline) {
  tesseract::TessBaseAPI& reader = reader_for(languages);
  reader.SetImage(page);
  reader.SetSourceResolution(dpi);
  PageText text = recognise(reader, deadline);
  reader.Clear();
  text.languages = split_languages(languages);
  return text;
}

PageText TextRecognizer::recognise(tesseract::TessBaseAPI& reader,
                                   const ReadingDeadline& deadline) {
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
  std::unique_ptr<char[]> raw(reader.Recognize(&monitor) == 0 ? reader.GetUTF8Text() : nullptr);
  PageText page{tidy_recognised_text(raw ? raw.get() : ""), 0};
  if (!page.text.empty()) page.confidence = std::max(0, reader.MeanTextConf()) / 100.0;
  return page;
}

}  // namespace kestrova::sidecar
