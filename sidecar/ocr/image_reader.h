#pragma once
// The text of a picture file (PNG, JPEG, TIFF, BMP, GIF, WebP: what leptonica
// reads), one page per picture: every page of a multi-page TIFF, one for the rest.
#include <filesystem>
#include <vector>

#include "sidecar/ocr/ocr_result.h"
#include "sidecar/ocr/page_listener.h"
#include "sidecar/ocr/reading_bounds.h"

namespace kestrova::sidecar {

// A page may hold at most this many pixels: its size is read from the header
// and a larger one is refused before it is decoded (an A4 scan at 600 dpi has
// 35 million).
inline constexpr int64_t kMaxImagePixels = 40'000'000;

// RequestError 422 for a file that is not a readable picture, has a page
// larger than the bound, more pages than kMaxDocumentPages, or is still being
// read when `deadline` passes; 503 when recognition is not available or busy
// past the deadline.
std::vector<PageText> read_image_file(const std::filesystem::path& file,
                                      const PageListener& on_page, const ReadingDeadline& deadline);

}  // namespace kestrova::sidecar
