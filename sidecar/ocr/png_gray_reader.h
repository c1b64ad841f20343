#pragma once
// A PNG read straight into grey, a row at a time, so that a colour page never
// sits whole in memory at four bytes a pixel.
#include <filesystem>

#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// The picture as 8-bit grey, laid on white where it is transparent, each side divided by
// `reduction` (each pixel the mean of a square of `reduction` x `reduction`). Nothing when the file
// is not a readable PNG, or is interlaced (its rows come only with the whole picture).
PixPtr read_png_gray(const std::filesystem::path& file, int reduction);

}  // namespace kestrova::sidecar
