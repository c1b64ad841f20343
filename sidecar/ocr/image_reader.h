#pragma once
// The text of a picture file (PNG, JPEG, TIFF, BMP, GIF, WebP: what leptonica
// reads), recognised as one page.
#include <filesystem>

#include "sidecar/ocr/ocr_result.h"

namespace kestrova::sidecar {

// RequestError 422 for a file that is not a readable picture; 503 when
// recognition is not available.
PageText read_image_file(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
