/*
 * Turns the reading bounds into RequestError 422 answers: a document without a page, and a passed
 * deadline that names the page the reading stopped at.
 */
#include "sidecar/ocr/reading_bounds.h"

#include <string>

#include "services/ocr_time_limit.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

void check_has_pages(int64_t pages) {
  if (pages < 1) throw RequestError(422, "the document has no page that can be read");
}

// The limit counts from this call, since in() adds it to the clock's current time.
ReadingDeadline ReadingDeadline::for_request_arriving_now() { return in(services::kOcrWorkLimit); }

void ReadingDeadline::check(uint32_t page, uint32_t total) const {
  // Before the deadline this does nothing; page and total serve only the message.
  if (!passed()) return;
  throw RequestError(422, "the document takes too long to read: stopped at page " +
                              std::to_string(page) + " of " + std::to_string(total));
}

}  // namespace kestrova::sidecar
