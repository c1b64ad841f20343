#pragma once
// Straightening of a page scanned or photographed a little askew: recognition
// finds few words on lines that climb or fall a few degrees, and none past
// seven or eight.
#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// The widest skew looked for, either way, in degrees: past it a page is
// sideways rather than askew, which orientation detection turns.
inline constexpr float kMaxPageSkewDegrees = 20;

// `page`, read at `dpi`, turned so that its text lines run level, the
// corners it brings in white; nothing when its lines already run level or
// too little text shows them. Its lines must run across the page, not down it.
PixPtr straightened(Pix* page, int dpi);

}  // namespace kestrova::sidecar
