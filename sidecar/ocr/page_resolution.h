#pragma once
// The resolution a page is read at. Phone photos, screenshots and many
// exports state none, or a JFIF density without a unit: such a page is
// measured by its text, as the tesseract command does, from the height of
// its lines taken as body text of a common size. Read as 300 dpi, a photo's
// small text is taken for specks and its orientation misjudged.
#include "sidecar/ocr/pix_ptr.h"

namespace kestrova::sidecar {

// Resolutions tesseract believes; a file stating one outside them states none.
inline constexpr int kMinCredibleDpi = 70;
inline constexpr int kMaxCredibleDpi = 2400;

// The resolution `page` states when credible; otherwise the one its letters
// show, within the credible range; 300 when too few letters show one (a
// blank page, a picture).
int reading_resolution(Pix* page);

// Whether `page` shows shapes of ink of letters' size enough to tell its
// resolution: text, rather than a blank page or a few marks.
bool shows_letters(Pix* page);

}  // namespace kestrova::sidecar
