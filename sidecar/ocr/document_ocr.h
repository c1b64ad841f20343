#pragma once
// The text of a file handed to OCR: a PDF (known by its header, whatever its
// name) page by page, anything else as a picture (a multi-page TIFF page by page).
#include <filesystem>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/page_listener.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// The pages read before the request's bounds; `pages` counts all the
// document's pages and `page_offsets` those read. Fails with the RequestError
// of the reader (422 unreadable, or no page read before `deadline`; 503 no
// recognition, or none free before the deadline).
OcrResult read_document_text(const std::filesystem::path& file, const PageListener& on_page,
                             const ReadingDeadline& deadline);

}  // namespace kestrova::sidecar
