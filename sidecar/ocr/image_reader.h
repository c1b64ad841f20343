#pragma once
// The text of a picture file (PNG, JPEG, TIFF, BMP, GIF, WebP: what leptonica
// reads), one page per picture: every page of a multi-page TIFF, one for the rest.
#include <filesystem>

#include "sidecar/ocr/bounded_pages.h"
#include "sidecar/ocr/page_listener.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// A page decoded whole may hold at most this many pixels: its size is read
// from the header and a larger one is refused before it is decoded (an A4
// scan at 600 dpi has 35 million). A PNG, read a row at a time, has no such
// bound, and a JPEG, decoded at up to an eighth of each side, 64 times it.
inline constexpr int64_t kMaxImagePixels = 40'000'000;

// The pages read before the request's bounds, with the file's page count; a
// page larger than recognition reads at once is read brought down, which the
// pages' warnings say. RequestError 422 for a file that is not a readable
// picture, or has a page past the bound, or of which no page is read before
// `deadline`; 503 when recognition is not available or busy past the deadline.
DocumentPages read_image_file(const std::filesystem::path& file, const PageListener& on_page,
                              const ReadingDeadline& deadline);

}  // namespace kestrova::sidecar
