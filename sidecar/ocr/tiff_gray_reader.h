#pragma once
// A TIFF page read straight into grey a row at a time, brought down as it
// comes: a poster or a plan scanned to a TIFF of hundreds of millions of
// pixels never sits whole in memory. Pages stored in strips of 1-bit or 8-bit
// grey or 8-bit RGB (what scanners write) read so; others are decoded whole.
#include <filesystem>

#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// Whether page `index` (from 0) of `file` reads a row at a time.
bool tiff_page_reads_by_rows(const std::filesystem::path& file, int index);

// Page `index` of `file` in 8-bit grey, each side divided by `reduction` (each
// pixel the mean of its square), with its stated resolution so divided.
// Nothing when the page does not read a row at a time or is damaged.
PixPtr read_tiff_gray(const std::filesystem::path& file, int index, int reduction);

}  // namespace kestrova::sidecar
