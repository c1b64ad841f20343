/*
 * Gathers a document's pages against its deadline and a budget of text bytes: a reader asks
 * may_read before each page, hands text-layer pages to keep and recognised ones to
 * keep_recognised, and takes the result once through finish. Until a page is kept, a passed
 * deadline raises through the deadline's check instead of ending the reading quietly.
 */
#include "sidecar/ocr/bounded_pages.h"

#include <cstdio>
#include <utility>

namespace kestrova::sidecar {

BoundedPages::BoundedPages(uint32_t total, const ReadingDeadline& deadline, size_t text_bytes)
    : total_(total), deadline_(deadline), text_bytes_left_(text_bytes) {}

bool BoundedPages::may_read(uint32_t number) const {
  if (pages_.empty()) {
    // With nothing kept yet, check raises when the deadline has passed, so a document with no page
    // read in time is refused rather than answered empty.
    deadline_.check(number, total_);
    return true;
  }
  return text_bytes_left_ > 0 && !deadline_.passed();
}

void BoundedPages::keep(PageText page) {
  // Clamped at zero so the unsigned budget never wraps; the page that crosses the budget is still
  // kept whole.
  text_bytes_left_ -= std::min(text_bytes_left_, page.text.size());
  pages_.push_back(std::move(page));
}

void BoundedPages::keep_recognised(PageText page, uint32_t number) {
  // Cut off halfway with nothing kept: raise through check instead of answering with no pages.
  if (deadline_.passed() && pages_.empty()) deadline_.check(number, total_);
  if (deadline_.passed()) return;
  if (page.ink_unread) warn(number, "shows ink, but no text could be recognised on it");
  keep(std::move(page));
}

void BoundedPages::warn(uint32_t number, const std::string& what) {
  warnings_.push_back("page " + std::to_string(number) + " " + what);
  std::fprintf(stderr, "[ocr] %s\n", warnings_.back().c_str());
}

DocumentPages BoundedPages::finish() && {
  if (pages_.size() < total_)
    std::fprintf(stderr, "[ocr] read %zu of %u pages: the rest would pass the request's bounds\n",
                 pages_.size(), total_);
  return {std::move(pages_), total_, std::move(warnings_)};
}

}  // namespace kestrova::sidecar
