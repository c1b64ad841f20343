#include "sidecar/ocr/page_skew.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sidecar/ocr/page_ink.h"

namespace kestrova::sidecar {

namespace {

// The sweep over every angle runs on the inked page of a scan reduced four
// times; the search that narrows it down, twice: lines of text show their
// slope at either size, and the full page costs as much as reading it. A
// page of lower resolution (a phone's photo) is reduced less, or its letters
// shrink to specks that show no line.
constexpr int kMaxSweepReduction = 4;
constexpr int kDpiPerSweepReduction = 75;
// The step between the angles the sweep tries, and where the search stops.
constexpr float kSweepStepDegrees = 1;
constexpr float kSearchPrecisionDegrees = 0.01f;
// The sweep looks this far past the widest skew: a slope found at its very
// edge is not trusted, which would lose a page lying at the widest skew.
constexpr float kSweepMarginDegrees = 2;
// Below this confidence the page shows too little text to tell its slope
// surely; below this angle turning it would only blur it. A receipt's small
// type, reduced for the sweep, shows its exact slope at 2.5 to 3; below 2 the
// slope found is as likely noise.
constexpr float kMinSureConfidence = 3;
constexpr float kMinLikelyConfidence = 2;
constexpr float kMinDegrees = 0.1f;

// 1, 2 or 4: leptonica reduces by powers of two.
int sweep_reduction(int dpi) {
  int reduction = 1;
  while (reduction < kMaxSweepReduction && dpi >= 2 * reduction * kDpiPerSweepReduction)
    reduction *= 2;
  return reduction;
}

}  // namespace

PixPtr straightened(Pix* page, int dpi, SkewCertainty certainty) {
  const PixPtr ink = page_ink(page);
  const int sweep = sweep_reduction(dpi);
  float degrees = 0, confidence = 0;
  if (!ink ||
      pixFindSkewSweepAndSearch(ink.get(), &degrees, &confidence, sweep, std::max(1, sweep / 2),
                                kMaxPageSkewDegrees + kSweepMarginDegrees, kSweepStepDegrees,
                                kSearchPrecisionDegrees) != 0)
    return nullptr;
  const float min_confidence =
      certainty == SkewCertainty::kSure ? kMinSureConfidence : kMinLikelyConfidence;
  if (confidence < min_confidence || std::fabs(degrees) < kMinDegrees) return nullptr;
  // Shearing moves whole pixels, so the glyphs stay as crisp as they were
  // scanned; interpolating them costs several times as much and reads no
  // better.
  const float radians = degrees * std::numbers::pi_v<float> / 180;
  return PixPtr(pixRotate(page, radians, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0));
}

}  // namespace kestrova::sidecar
