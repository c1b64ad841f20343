#pragma once
// A document's pages gathered as they are read, within the request's bounds:
// its deadline and a size of text. Past either, the pages already read are
// the answer and the rest of the document is left unread; only a document
// of which no page could be read in time is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

struct DocumentPages {
  std::vector<PageText> read;         // the first pages of the document, in order
  uint32_t count = 0;                 // the pages the document has; more than `read` when cut short
  std::vector<std::string> warnings;  // what was read at less than it holds
};

class BoundedPages {
 public:
  BoundedPages(uint32_t total, const ReadingDeadline& deadline,
               size_t text_bytes = kMaxDocumentTextBytes);

  // Whether page `number` (from 1) is to be read: false once a bound is past
  // and a page is kept. RequestError 422 (the deadline's) when the deadline
  // passed before any page was kept.
  bool may_read(uint32_t number) const;
  // Keeps a page whose reading cannot be cut short (a text layer).
  void keep(PageText page);
  // Keeps page `number`, read by recognition, unless the deadline stopped its
  // reading halfway: then it is dropped, as may_read does the pages after it.
  // A page whose ink gave no text is noted, as `warn` does.
  void keep_recognised(PageText page, uint32_t number);
  // Notes that page `number` was read at less than it holds, as `what` says;
  // the note also goes to standard error as an "[ocr]" line.
  void warn(uint32_t number, const std::string& what);

  // The pages kept, with the document's count; an "[ocr]" line on standard
  // error says where a document was cut short.
  DocumentPages finish() &&;

 private:
  uint32_t total_;
  const ReadingDeadline& deadline_;
  size_t text_bytes_left_;
  std::vector<PageText> pages_;
  std::vector<std::string> warnings_;
};

}  // namespace kestrova::sidecar
