#include "sidecar/ocr/page_ink.h"

namespace kestrova::sidecar {

namespace {

// Grey at or above this is paper.
constexpr int kInkThreshold = 130;

}  // namespace

PixPtr page_ink(Pix* page) { return PixPtr(pixConvertTo1(page, kInkThreshold)); }

}  // namespace kestrova::sidecar
