#pragma once
// The text of a PDF, page by page: a page's text layer wherever it has one
// that reads, with what recognition reads on the rest of a page whose short
// layer (a scanner's stamp, a cover page's code) leaves ink unexplained or
// whose layer of any length lies beside a pasted scan or photograph; and what
// recognition reads on a rendering of every page without such a layer. A
// page whose drawing would cost past a page's bounds is read only as far as
// they allow, and a warning says so.
#include <filesystem>

#include "sidecar/ocr/bounded_pages.h"
#include "sidecar/ocr/page_listener.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// The pages read before the request's bounds (its deadline, the text it may
// gather) and the document's page count. RequestError 422 for a file poppler
// cannot open, one locked by a password, one with no page, or one of which
// no page is read before `deadline`; 503 when a page needs recognition and
// it is not available, or busy past the deadline.
DocumentPages read_pdf_file(const std::filesystem::path& file, const PageListener& on_page,
                            const ReadingDeadline& deadline);

}  // namespace kestrova::sidecar
