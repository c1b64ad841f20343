#include "sidecar/ocr/text_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sidecar/ocr/doubtful_lines.h"
#include "sidecar/ocr/language_detect.h"
#include "sidecar/ocr/page_ink.h"
#include "sidecar/ocr/page_layout.h"
#include "sidecar/ocr/page_resolution.h"
#include "sidecar/ocr/page_skew.h"
#include "sidecar/ocr/pix_ptr.h"
#include "sidecar/ocr/recognised_text.h"
#include "sidecar/ocr/script_languages.h"
#include "sidecar/ocr/square_characters.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// A reading at least this confident is taken as it is. Clean pages in one
// script read at 0.9 and above; one read the wrong way up, or with the
// languages of another script, well below.
constexpr double kConfidentReading = 0.85;
// An upright page read with its script's languages at less confidence than
// this may hold a script they cannot read: it is read again with every
// language, and the reading of higher confidence kept. Latin languages read
// a page of Chinese and English lines at 0.78, a speckled English page at 0.87.
constexpr double kMixedScriptReading = 0.8;
// A reading with Chinese is of a Chinese page when at least this share of its
// letters are Han; a Latin page read with Chinese shows a stray one at most.
constexpr double kChinesePageHanShare = 0.5;
// A reading with Chinese alone whose letters are Han in a share between this
// and a Chinese page's is of a page of both scripts: a Latin page read with
// Chinese shows a stray Han character or two at most.
constexpr double kTwoScriptsHanShare = 0.1;
// A page read with every language whose letters are nearly all Han is read
// again with Chinese alone: the Latin languages beside it only cost accuracy.
constexpr double kOnlyChineseHanShare = 0.9;
// A picture with fewer pixels than an A4 page at the lowest resolution a scan
// is read at (70 dpi) is no page: a photo of a sign, a screenshot of a few
// words. Orientation detection cannot tell the script of so few characters,
// and the page's automatic segmentation finds no block of text in a picture
// hardly larger than its words.
constexpr int64_t kMaxSmallPicturePixels = int64_t{580} * 820;
// Latin letters are one shape of ink each, two with an accent or a dot, fewer
// where they touch; a Han character is one to six. A reading with fewer
// characters than half a small picture's shapes left most of its ink unread:
// Latin letters read from a line of Han characters.
constexpr int kMaxInkShapesPerCharacter = 2;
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

bool reads_chinese_only(std::string_view languages) {
  return languages == languages_for_script("Han");
}

bool is_small_picture(Pix* page) {
  return int64_t{pixGetWidth(page)} * pixGetHeight(page) <= kMaxSmallPicturePixels;
}

// The characters of `text` but its white space.
int characters_read(std::string_view text) {
  int characters = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80 && c != ' ' && c != '\n') ++characters;  // a code point's lead byte
  }
  return characters;
}

// Whether `text`, read with the Latin languages, reads too few letters for the
// shapes of ink of `page`, a small picture: counting them costs next to nothing
// there, and little text leaves no line to doubt.
bool leaves_ink_unread(Pix* page, const PageText& text) {
  return is_small_picture(page) &&
         ink_shape_count(page) > kMaxInkShapesPerCharacter * characters_read(text.text);
}

// Whether `first`, a reading of an upright page, shows it holds both scripts.
bool shows_two_scripts(const PageText& first, std::string_view languages) {
  if (!reads_chinese_only(languages)) return false;
  const double han = han_share(first.text);
  return han >= kTwoScriptsHanShare && han < kChinesePageHanShare;
}

// Whether `text`, read from `page` with `languages`, can be taken without a
// second look. Chinese is confirmed by the Han the reading shows; the Latin
// languages by a reading not `in_doubt`, as another script on the page would
// be, and on a small picture by letters enough for its ink.
bool is_sure(Pix* page, const PageText& text, std::string_view languages, bool in_doubt) {
  if (text.text.empty() || text.confidence < kConfidentReading) return false;
  if (reads_chinese_only(languages)) return han_share(text.text) >= kChinesePageHanShare;
  return !in_doubt && !leaves_ink_unread(page, text);
}

// Whether `page` may be a small picture of Chinese words that the Latin
// languages read poorly: the detection names no script, or not Latin, and
// would not turn it.
bool may_be_small_chinese_picture(Pix* page, const PageLayout& layout) {
  return is_small_picture(page) && layout.quarter_turns == 0 && layout.script != "Latin";
}

// Whether Chinese is the main language `text` shows: a dash read as "one", or
// a mark read as a lone Han character among Latin letters, does not show it.
bool shows_chinese_first(const PageText& text) {
  const std::vector<std::string> languages = detect_languages(text.text);
  return !languages.empty() && languages.front() == languages_for_script("Han");
}

// `page` turned `quarter_turns` clockwise and straightened: a page lying
// sideways shows its skew only once its lines run across.
PixPtr turned(Pix* page, int quarter_turns, int dpi) {
  PixPtr upright(pixRotateOrth(page, quarter_turns));
  if (!upright) return nullptr;
  PixPtr level = straightened(upright.get(), dpi);
  return level ? std::move(level) : std::move(upright);
}

}  // namespace

TextRecognizer::TextRecognizer()
    : detector_(load("osd", tesseract::OEM_TESSERACT_ONLY)),
      sure_languages_(languages_for_script("Latin")) {
  detector_->SetPageSegMode(tesseract::PSM_OSD_ONLY);
  reader_for(sure_languages_);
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
    readers_.push_back({std::string(languages), std::move(api)});
    return *readers_.back().api;
  }
  // The most recently used last: the first is the one to free.
  std::rotate(found, found + 1, readers_.end());
  return *readers_.back().api;
}

void TextRecognizer::free_spare_readers() {
  const auto spare = [this](const Reader& r) { return r.languages != sure_languages_; };
  for (auto& reader : readers_)
    if (spare(reader)) reader.api->End();
  std::erase_if(readers_, spare);
  // Tesseract keeps the dictionaries of a language set it has ended in a
  // cache of its own, for a set loaded again; only those no reader uses go.
  tesseract::TessBaseAPI::ClearPersistentCache();
}

PageText TextRecognizer::read_picture(Pix* picture, const ReadingDeadline& deadline) {
  return read_picture(PixPtr(pixClone(picture)), deadline);
}

PageText TextRecognizer::read_picture(PixPtr picture, const ReadingDeadline& deadline) {
  const int dpi = reading_resolution(picture.get());
  if (!knows_pages_) guess_way_up(picture.get(), dpi);
  // The pages of a scan fed upside down or sideways all lie the same way:
  // only the first pays for a reading the wrong way up.
  PixPtr page = sure_quarter_turns_ ? turned(picture.get(), sure_quarter_turns_, dpi)
                                    : straightened(picture.get(), dpi);
  if (!page) page = std::move(picture);
  picture.reset();
  Reading first = read_with(sure_languages_, page.get(), dpi, deadline);
  if (!is_sure(page.get(), first.text, first.languages, first.in_doubt))
    first = levelled_if_better(page, dpi, std::move(first), deadline);
  if (is_sure(page.get(), first.text, first.languages, first.in_doubt)) {
    knows_pages_ = true;
    return std::move(first.text);
  }
  Reading reading = read_as_detected(page.get(), dpi, std::move(first), deadline);
  if (is_sure(page.get(), reading.text, reading.languages, reading.in_doubt)) {
    knows_pages_ = true;
    sure_quarter_turns_ = (sure_quarter_turns_ + reading.quarter_turns) % 4;
    // Every language reads a page of one script less well than its own: a
    // page of two scripts does not set how the next one is read first.
    if (reading.languages != kAllOcrLanguages) sure_languages_ = reading.languages;
  }
  reading.text.ink_unread = reading.text.text.empty() && shows_letters(page.get());
  return std::move(reading.text);
}

TextRecognizer::Reading TextRecognizer::levelled_if_better(PixPtr& page, int dpi, Reading first,
                                                           const ReadingDeadline& deadline) {
  PixPtr level = straightened(page.get(), dpi, SkewCertainty::kLikely);
  if (!level) return first;
  Reading levelled = read_with(first.languages, level.get(), dpi, deadline);
  if (levelled.text.confidence <= first.text.confidence) return first;
  page = std::move(level);
  return levelled;
}

void TextRecognizer::guess_way_up(Pix* picture, int dpi) {
  sure_quarter_turns_ = detect_page_layout(*detector_, picture, dpi).quarter_turns;
}

TextRecognizer::Reading TextRecognizer::read_as_detected(Pix* page, int dpi, Reading first,
                                                         const ReadingDeadline& deadline) {
  const PageLayout layout = detect_page_layout(*detector_, page, dpi);
  if (may_be_small_chinese_picture(page, layout)) {
    Reading chinese =
        read_with(languages_for_script("Han"), page, dpi, deadline, Segmentation::kOneBlock);
    if (shows_chinese_first(chinese.text) && chinese.text.confidence > first.text.confidence)
      return chinese;
  }
  const PixPtr upright = layout.quarter_turns ? turned(page, layout.quarter_turns, dpi) : nullptr;
  // A blank page (the back of a sheet) has nothing another reading could find.
  if (!upright && first.text.text.empty()) return first;
  if (upright) page = upright.get();
  const std::string_view languages = !upright && shows_two_scripts(first.text, first.languages)
                                         ? kAllOcrLanguages
                                         : languages_for_script(layout.script);
  Reading reading = upright || languages != first.languages
                        ? read_with(languages, page, dpi, deadline)
                        : std::move(first);
  reading = with_script_confirmed(std::move(reading), page, dpi, deadline);
  reading.quarter_turns = layout.quarter_turns;
  if (layout.turn_known || is_sure(page, reading.text, reading.languages, reading.in_doubt))
    return reading;
  return best_way_up(std::move(reading), page, dpi, deadline);
}

TextRecognizer::Reading TextRecognizer::with_script_confirmed(Reading reading, Pix* page, int dpi,
                                                              const ReadingDeadline& deadline) {
  if (reading.text.text.empty()) return reading;
  const double han = han_share(reading.text.text);
  if (reading.languages == kAllOcrLanguages) {
    if (han < kOnlyChineseHanShare) return reading;
    Reading chinese = read_with(languages_for_script("Han"), page, dpi, deadline);
    return chinese.text.text.empty() ? std::move(reading) : std::move(chinese);
  }
  const bool script_shown =
      reads_chinese_only(reading.languages)
          ? han >= kChinesePageHanShare
          : reading.text.confidence >= kMixedScriptReading && !reading.in_doubt;
  if (script_shown) return reading;
  Reading every = read_with(kAllOcrLanguages, page, dpi, deadline);
  return every.text.confidence > reading.text.confidence ? std::move(every) : std::move(reading);
}

TextRecognizer::Reading TextRecognizer::best_way_up(Reading reading, Pix* page, int dpi,
                                                    const ReadingDeadline& deadline) {
  for (int quarter_turns = 1; quarter_turns < 4; ++quarter_turns) {
    const PixPtr other_way(pixRotateOrth(page, quarter_turns));
    if (!other_way) continue;
    Reading other = read_with(reading.languages, other_way.get(), dpi, deadline);
    other.quarter_turns = quarter_turns;
    if (other.text.confidence > reading.text.confidence) reading = std::move(other);
  }
  return reading;
}

TextRecognizer::Reading TextRecognizer::read_with(std::string_view languages, Pix* page, int dpi,
                                                  const ReadingDeadline& deadline,
                                                  Segmentation segmentation) {
  tesseract::TessBaseAPI& reader = reader_for(languages);
  reader.SetPageSegMode(segmentation == Segmentation::kOneBlock ? tesseract::PSM_SINGLE_BLOCK
                                                                : tesseract::PSM_AUTO);
  reader.SetImage(page);
  reader.SetSourceResolution(dpi);
  PageText text = recognise(reader, deadline);
  const bool doubtful_line = !text.text.empty() && has_doubtful_line(reader);
  const bool square_characters =
      !text.text.empty() && is_small_picture(page) && reads_square_characters(reader);
  reader.Clear();
  return {std::move(text), languages, doubtful_line || square_characters};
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
