#pragma once
// A picture gathered a row at a time and brought down as it comes, so that a
// page far larger than recognition reads never sits whole in memory.
#include <cstdint>
#include <vector>

#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

class ReducedRows {
 public:
  // A grey picture of `width` x `height` divided `reduction` times each side;
  // none (taken as nothing) when that leaves no pixel or cannot be had.
  ReducedRows(uint32_t width, uint32_t height, int reduction);

  // Adds row `y`, `width` grey bytes, in order from the top; each pixel of
  // the picture is the mean of its square. Rows past the last whole square
  // are left out.
  void add(uint32_t y, const unsigned char* gray);

  // The picture so far, owned by this; nothing when it could not be had.
  Pix* picture() const { return picture_.get(); }
  // The picture, taken.
  PixPtr take() && { return std::move(picture_); }

 private:
  int reduction_;
  uint32_t rows_kept_;
  PixPtr picture_;
  std::vector<uint32_t> sums_;
};

}  // namespace kestrova::sidecar
