#include "sidecar/ocr/page_skew.h"

#include <cmath>
#include <numbers>

namespace kestrova::sidecar {

namespace {

// Grey at or above this is paper, as leptonica's own skew finding takes it.
constexpr int kInkThreshold = 130;
// The sweep over every angle runs on the inked page reduced four times; the
// search that narrows it down, twice: lines of text show their slope at
// either size, and the full page costs as much as reading it.
constexpr int kSweepReduction = 4;
constexpr int kSearchReduction = 2;
// The step between the angles the sweep tries, and where the search stops.
constexpr float kSweepStepDegrees = 1;
constexpr float kSearchPrecisionDegrees = 0.01f;
// Below this confidence the page shows too little text to tell its slope;
// below this angle turning it would only blur it.
constexpr float kMinConfidence = 3;
constexpr float kMinDegrees = 0.1f;

}  // namespace

PixPtr straightened(Pix* page) {
  const PixPtr ink(pixConvertTo1(page, kInkThreshold));
  float degrees = 0, confidence = 0;
  if (!ink || pixFindSkewSweepAndSearch(ink.get(), &degrees, &confidence, kSweepReduction,
                                        kSearchReduction, kMaxPageSkewDegrees, kSweepStepDegrees,
                                        kSearchPrecisionDegrees) != 0)
    return nullptr;
  if (confidence < kMinConfidence || std::fabs(degrees) < kMinDegrees) return nullptr;
  // Shearing moves whole pixels, so the glyphs stay as crisp as they were
  // scanned; interpolating them costs several times as much and reads no
  // better.
  const float radians = degrees * std::numbers::pi_v<float> / 180;
  return PixPtr(pixRotate(page, radians, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0));
}

}  // namespace kestrova::sidecar
