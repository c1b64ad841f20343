#include "sidecar/ocr/page_ink.h"

namespace kestrova::sidecar {

namespace {

// Grey at or above this is paper.
constexpr int kInkThreshold = 130;

}  // namespace

PixPtr page_ink(Pix* page) { return PixPtr(pixConvertTo1(page, kInkThreshold)); }

int ink_shape_count(Pix* page) {
  const PixPtr ink = page_ink(page);
  l_int32 count = 0;
  if (!ink || pixCountConnComp(ink.get(), 8, &count) != 0) return 0;
  return count;
}

}  // namespace kestrova::sidecar
