/*
 * Box-averages a grey picture as its rows arrive. sums_ holds one band of width/reduction cells,
 * and each reduction-th row writes every cell's mean into the next picture row and resets the
 * sums.
 */
#include "sidecar/ocr/reduced_rows.h"

namespace kestrova::sidecar {

ReducedRows::ReducedRows(uint32_t width, uint32_t height, int reduction)
    : reduction_(reduction), rows_kept_(height / reduction * reduction) {
  // If either side shrinks below one pixel, picture_ stays empty and add does nothing.
  if (reduction < 1 || width / reduction == 0 || height / reduction == 0) return;
  picture_.reset(pixCreate(static_cast<l_int32>(width / reduction),
                           static_cast<l_int32>(height / reduction), 8));
  sums_.assign(width / reduction, 0);
}

void ReducedRows::add(uint32_t y, const unsigned char* gray) {
  if (!picture_ || y >= rows_kept_) return;
  const size_t width = sums_.size();
  const auto reduction = static_cast<size_t>(reduction_);
  // Columns past width/reduction*reduction are left out, as the trailing rows are.
  for (size_t x = 0; x < width * reduction; ++x) sums_[x / reduction] += gray[x];
  if ((y + 1) % reduction != 0) return;
  l_uint32* line =
      pixGetData(picture_.get()) + static_cast<size_t>(y / reduction) * pixGetWpl(picture_.get());
  const auto area = static_cast<uint32_t>(reduction * reduction);
  for (size_t x = 0; x < width; ++x) {
    // The integer mean, rounded down: with reduction 2 and greys 10, 11, 12 and 13 the pixel is
    // 46/4 = 11.
    SET_DATA_BYTE(line, x, sums_[x] / area);
    sums_[x] = 0;
  }
}

}  // namespace kestrova::sidecar
