#include "sidecar/ocr/page_layout.h"

#include <tesseract/baseapi.h>

namespace kestrova::sidecar {

namespace {

// Below these the detection is a guess: turning an upright page on a guess
// spoils it. Han pages score lower than Latin ones (a clean Chinese page
// scores 0.7 to 1, a French one 8 to 50).
constexpr float kMinTurnConfidence = 2.0f;
constexpr float kMinScriptConfidence = 0.5f;

}  // namespace

PageLayout detect_page_layout(tesseract::TessBaseAPI& detector, Pix* picture, int dpi) {
  detector.SetImage(picture);
  detector.SetSourceResolution(dpi);
  int degrees = 0;
  float turn_confidence = 0, script_confidence = 0;
  const char* script = nullptr;
  PageLayout layout;
  if (detector.DetectOrientationScript(&degrees, &turn_confidence, &script, &script_confidence)) {
    // `degrees` is how far the page was turned clockwise from upright.
    if (turn_confidence >= kMinTurnConfidence) layout.quarter_turns = (360 - degrees) % 360 / 90;
    if (script && script_confidence >= kMinScriptConfidence) layout.script = script;
  }
  detector.Clear();
  return layout;
}

}  // namespace kestrova::sidecar
