#include "sidecar/ocr/page_skew.h"

namespace kestrova::sidecar {

namespace {

// The step between the angles the search sweeps before it narrows down.
constexpr float kSweepStepDegrees = 1;
// Zero asks for leptonica's own reductions and ink threshold.
constexpr int kDefaultReduction = 0;
constexpr int kDefaultInkThreshold = 0;

}  // namespace

PixPtr straightened(Pix* page) {
  float degrees = 0, confidence = 0;
  // Leptonica finds the angle at which the page's rows of ink line up best;
  // it answers the page itself (a clone) when that angle is tiny or unsure.
  PixPtr level(pixDeskewGeneral(page, kDefaultReduction, kMaxPageSkewDegrees, kSweepStepDegrees,
                                kDefaultReduction, kDefaultInkThreshold, &degrees, &confidence));
  if (!level || level.get() == page) return nullptr;
  return level;
}

}  // namespace kestrova::sidecar
