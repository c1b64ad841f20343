#pragma once
// Which way up a page lies and what script it is written in, as tesseract's
// orientation and script detection tells them before the page is read.
#include <string>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace kestrova::sidecar {

struct PageLayout {
  int quarter_turns = 0;    // clockwise, that bring the page upright
  bool turn_known = false;  // whether the detection was sure of them
  std::string script;       // "Latin", "Han"...; empty when the detection is unsure
};

// `detector` was loaded with the "osd" data. A page with too little text to
// tell, or on which the detection is unsure, stays as it is and names no
// script. The detection is rarely sure of Han: any East Asian script it names
// is given as "Han", a guess for the reading to confirm.
PageLayout detect_page_layout(tesseract::TessBaseAPI& detector, Pix* picture, int dpi);

}  // namespace kestrova::sidecar
