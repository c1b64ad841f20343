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

// The most a JPEG's decoder divides each side by as it decodes.
inline constexpr int kMaxJpegReduction = 8;

// How many times each side of a `width` x `height` page is divided: 1, 2, 4...
int reduction_for(int64_t width, int64_t height);

// The most pixels recognition reads of one page: about A3 at 250 dpi. A
// page is held three or four times over while it is straightened and read,
// beside the languages loaded (up to 230 MB with Chinese): a larger page (a
// poster, a plan) is brought down to this size, keeping the request within
// 300 MB.
inline constexpr int64_t kMaxRecognisedPixels = 12'000'000;

// The scale, at most 1, that brings a `width` x `height` page within
// kMaxRecognisedPixels.
double recognition_scale(int64_t width, int64_t height);

// `picture` brought down to recognition_scale in grey (a bilevel page too,
// whose strokes would break if it were only subsampled); itself when within it.
PixPtr within_recognition_bound(PixPtr picture);

// The single picture of a file in leptonica's `format` (not TIFF); nothing
// when it cannot be decoded.
PixPtr read_page_picture(const std::filesystem::path& file, int format);

// Page `index` (from 0) of a TIFF; one stored in strips (most scans) is
// decoded a row at a time at the reduced size. Nothing when it cannot be decoded.
PixPtr read_tiff_page_picture(const std::filesystem::path& file, int index);

// A grey picture, one byte per pixel with rows `bytes_per_row` apart, copied.
PixPtr gray_picture(const unsigned char* pixels, int width, int height, int bytes_per_row, int dpi);

// `picture` shown as EXIF `orientation` (1 to 8) asks: turned and mirrored upright.
PixPtr apply_exif_orientation(PixPtr picture, int orientation);

}  // namespace kestrova::sidecar
