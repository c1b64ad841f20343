#pragma once
// The ink of a page: what is darker than its paper, as one bit a pixel.
#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// `page` (any depth) with grey darker than paper set, as leptonica's own skew
// finding takes it; nothing when leptonica cannot convert it.
PixPtr page_ink(Pix* page);

// The separate shapes of ink on `page` (a letter, a stroke of a Han
// character, a speck), touching at corners counting as one; 0 when leptonica
// cannot count them.
int ink_shape_count(Pix* page);

}  // namespace kestrova::sidecar
