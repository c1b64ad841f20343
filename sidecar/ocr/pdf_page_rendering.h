#pragma once
// A PDF page drawn for recognition, and what its drawing shows beyond its
// text layer: a born-digital page shows only its text and a few rules or a
// logo; a page with a scan on it shows the scan's text too.
#include "sidecar/ocr/pix_ptr.h"

namespace poppler {
class page;
}

namespace kestrova::sidecar {

// Whether the page shows ink outside its text layer's boxes: more than a
// rule or a hairline would leave.
bool shows_unexplained_ink(const poppler::page& page);

// A page is drawn for recognition at this resolution, past which it reads no better.
inline constexpr double kRecognitionDpi = 300;

// The resolution `page` is drawn at for recognition: kRecognitionDpi, or less
// for a page larger than recognition reads at once (a poster, a plan).
double recognition_dpi(const poppler::page& page);

// The page in grey at recognition_dpi, upright as a viewer
// shows it (with its /Rotate); with `text_layer_hidden`, the boxes of its
// text layer painted white so that only what the layer lacks is left to read.
// Nothing when poppler cannot draw it.
PixPtr rendered_picture(const poppler::page& page, bool text_layer_hidden);

}  // namespace kestrova::sidecar
