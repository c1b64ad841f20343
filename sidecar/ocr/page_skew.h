#pragma once
// Straightening of a page scanned or photographed a little askew: recognition
// finds few words on lines that climb or fall a few degrees, and none past
// seven or eight.
#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// The widest skew looked for, either way, in degrees: past it a page is
// sideways rather than askew, which orientation detection turns.
inline constexpr float kMaxPageSkewDegrees = 20;

// How sure the slope found on a page must be for it to be turned level.
enum class SkewCertainty {
  // Shown by enough text: a page turned on it reads at least as well.
  kSure,
  // Found on little or small text (a receipt): worth turning only when the page
  // as it lies reads poorly, keeping whichever reading is better.
  kLikely,
};

// `page`, read at `dpi`, turned so that its text lines run level, the
// corners it brings in white; nothing when its lines already run level or
// its text shows their slope less surely than `certainty` asks. Its lines must
// run across the page, not down it.
PixPtr straightened(Pix* page, int dpi, SkewCertainty certainty = SkewCertainty::kSure);

}  // namespace kestrova::sidecar
