#pragma once
// What drawing a PDF page would cost, found before the page is drawn: a file
// of a hundred kilobytes can hold a page whose content decodes to gigabytes,
// runs billions of operations, or draws a picture that decodes whole to
// gigabytes. Drawing such a page cannot be stopped once begun, so a page is
// looked at first, its drawing counted and stoppable, and read only as far as
// the bounds allow.
#include <filesystem>
#include <memory>
#include <string>

#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// Far past what a real page's content decodes to (a detailed map: a few MB).
inline constexpr size_t kMaxPageContentBytes = size_t{64} << 20;
// Far past what a real page draws (a detailed map: a few hundred thousand),
// and what drawing for recognition does within seconds.
inline constexpr long kMaxPageOperations = 3'000'000;
// A JBIG2 or JPEG 2000 picture is decoded whole before it is drawn: one that
// would hold more than this is not decoded. A 600 dpi A0 bilevel scan holds
// 70 MB.
inline constexpr size_t kMaxWholePictureBytes = size_t{128} << 20;

enum class PageCost {
  kFits,               // the page may be drawn and read as any other
  kContentTooLarge,    // its content decodes past kMaxPageContentBytes: nothing is drawn
  kContentNotDrawing,  // its content is encoded as a picture is: nothing is drawn
  kTooManyOperations,  // its drawing runs past kMaxPageOperations: what it drew before is read
  kPictureTooLarge,    // it draws a picture past kMaxWholePictureBytes: its text layer is read
  kStopped,            // the deadline passed while the page was looked at
};

struct PageCheck {
  PageCost cost = PageCost::kFits;
  // For kTooManyOperations: the page's text that its drawing showed before the bound.
  std::string text_before_bound;
};

// What is left of a page of cost `cost` past kFits, as a warning says it
// after "page N ".
std::string what_is_left(PageCost cost);

class PdfPageCost {
 public:
  // Looks at the pages of `file`, a PDF its reader already opened.
  explicit PdfPageCost(const std::filesystem::path& file);
  ~PdfPageCost();
  PdfPageCost(const PdfPageCost&) = delete;
  PdfPageCost& operator=(const PdfPageCost&) = delete;

  // What drawing page `number` (from 1) would cost, found by running its
  // drawing without drawing anything, stopped at the bounds or `deadline`.
  PageCheck check(int number, const ReadingDeadline& deadline);

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace kestrova::sidecar
