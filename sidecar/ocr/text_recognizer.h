#pragma once
// Text recognition with tesseract in the sidecar's languages (English, French,
// Simplified Chinese). Each page is straightened, then read as most pages
// are: upright and in the script of the last page read with confidence. A
// page whose slope shows less surely is turned level only when it reads
// poorly as it lies. Only a reading that is not sure pays for orientation and
// script detection: the page is turned upright and read with the languages
// of its script, told by the detection and confirmed by the share of Han
// characters the reading shows. A small picture (a sign, a screenshot of a
// few words) read as too few Latin letters for its ink is not read surely;
// when the detection cannot tell its script it is read with Chinese alone, as
// one block of text. A recogniser that has read no page surely yet turns each
// page as the detection tells before reading it. The readers of a language
// set load on first use; the two sets used last stay loaded while a document
// is read. One recogniser serves one thread at a time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/pix_ptr.h"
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

  // A picture of a page, any way up; one that states no resolution is read
  // at the one its text shows. Stops early once `deadline` passes: what it answers then is partial.
  // RequestError 503 when the languages the page needs cannot load.
  PageText read_picture(Pix* picture, const ReadingDeadline& deadline);
  // As above, taking the picture: it is freed as soon as its straightened or
  // turned copy exists, so that a large page is not held twice while it is read.
  PageText read_picture(PixPtr picture, const ReadingDeadline& deadline);
  // Frees the readers of every language set but the one the next page is
  // first read with: a set loaded for one document (a sign read as Latin,
  // then with Chinese) would otherwise sit idle under every document after it.
  // Call between documents.
  void free_spare_readers();

 private:
  // A page's text, the languages it was read with, whether it is in doubt (a
  // line of it read mostly in doubt, or a small picture read as characters as
  // wide as Han ones), and the quarter turns, clockwise, it was read after.
  struct Reading {
    PageText text;
    std::string_view languages;
    bool in_doubt = false;
    int quarter_turns = 0;
  };

  // How a reading finds the text on a page: by its automatic layout analysis,
  // or as one block of lines, which finds the few words of a small picture.
  enum class Segmentation { kAutomatic, kOneBlock };

  tesseract::TessBaseAPI& reader_for(std::string_view languages);
  // Sets the turns a page is first read after as orientation detection tells:
  // with no page read surely before to go by, a reading the wrong way up
  // would cost several times the detection.
  void guess_way_up(Pix* picture, int dpi);
  // `first`, an unsure reading of `page` as it lies, or a reading of it turned
  // level on a slope found less surely (a receipt's small type) when that
  // reads better: `page` is then the level one.
  Reading levelled_if_better(PixPtr& page, int dpi, Reading first, const ReadingDeadline& deadline);
  // Reads an upright `page` with `languages`, finding its text as `segmentation` says.
  Reading read_with(std::string_view languages, Pix* page, int dpi, const ReadingDeadline& deadline,
                    Segmentation segmentation = Segmentation::kAutomatic);
  // Turns a straight `page` upright as orientation detection tells, and reads
  // it with the languages of its script; `first` is what reading the page as
  // it lies gave. A small picture whose script the detection cannot tell is
  // read with Chinese alone first, kept when it shows Chinese more surely.
  Reading read_as_detected(Pix* page, int dpi, Reading first, const ReadingDeadline& deadline);
  // `reading` of an upright page, or a better one when the text it shows is
  // not of the script its languages were chosen for.
  Reading with_script_confirmed(Reading reading, Pix* page, int dpi,
                                const ReadingDeadline& deadline);
  // The most confident of `reading` and readings of `page` turned each other
  // way: for a page too short for orientation detection to tell.
  Reading best_way_up(Reading reading, Pix* page, int dpi, const ReadingDeadline& deadline);
  // Reads the picture set on `reader`; the caller clears it.
  PageText recognise(tesseract::TessBaseAPI& reader, const ReadingDeadline& deadline);

  std::unique_ptr<tesseract::TessBaseAPI> detector_;
  struct Reader {
    std::string languages;
    std::unique_ptr<tesseract::TessBaseAPI> api;
  };
  std::vector<Reader> readers_;      // the one used last at the back
  std::string_view sure_languages_;  // those of the last page read with confidence
  int sure_quarter_turns_ = 0;       // those that brought it upright, clockwise
  bool knows_pages_ = false;         // whether a page has been read with confidence
};

}  // namespace kestrova::sidecar
