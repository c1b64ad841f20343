#pragma once
// The text of a PDF, page by page: the text layer where it is the page's text,
// and what recognition reads on a rendering of every other page: one without
// a text layer, or one whose short layer (a scanner's stamp) leaves ink unexplained.
#include <filesystem>
#include <vector>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/page_listener.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// RequestError 422 for a file poppler cannot open, one locked by a password,
// one with no page or more than kMaxDocumentPages, or one still being read
// when `deadline` passes; 503 when a page needs recognition and it is not
// available, or busy past the deadline.
std::vector<PageText> read_pdf_file(const std::filesystem::path& file, const PageListener& on_page,
                                    const ReadingDeadline& deadline);

}  // namespace kestrova::sidecar
