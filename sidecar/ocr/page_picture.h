#pragma once
// Pictures of pages as recognition reads them: grey (colour reads no better
// and costs four times the memory), laid on white where transparent, turned as a camera's EXIF tag
// asks, and brought down by halves when far larger than recognition needs. JPEG and PNG are decoded
// straight to grey at the reduced size; other formats are decoded whole first.
#include <cstdint>
#include <filesystem>

#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// A page above this many pixels is read at half its size, or a quarter...:
// an A4 page at about 450 dpi. A 600 dpi A4 scan (35 million) is read at 300
// dpi, past which recognition gains nothing.
inline constexpr int64_t kMaxReadingPixels = 20'000'000;

// How many times each side of a `width` x `height` page is divided: 1, 2, 4...
int reduction_for(int64_t width, int64_t height);

// The single picture of a file in leptonica's `format` (not TIFF); nothing
// when it cannot be decoded.
PixPtr read_page_picture(const std::filesystem::path& file, int format);

// Page `index` (from 0) of a TIFF; nothing when it cannot be decoded.
PixPtr read_tiff_page_picture(const std::filesystem::path& file, int index);

// A grey picture, one byte per pixel with rows `bytes_per_row` apart, copied.
PixPtr gray_picture(const unsigned char* pixels, int width, int height, int bytes_per_row, int dpi);

// `picture` shown as EXIF `orientation` (1 to 8) asks: turned and mirrored upright.
PixPtr apply_exif_orientation(PixPtr picture, int orientation);

}  // namespace kestrova::sidecar
