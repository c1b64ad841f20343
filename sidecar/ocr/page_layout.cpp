#include "sidecar/ocr/page_layout.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrova::sidecar {

namespace {

// Below these the detection is a guess: turning an upright page on a guess
// spoils it. Han pages score lower than Latin ones (a clean Chinese page
// scores 0.7 to 1, a French one 8 to 50).
constexpr float kMinTurnConfidence = 2.0f;
constexpr float kMinScriptConfidence = 0.5f;
// Names the detection gives Chinese pages: a clean one scores as little as
// 0.02, and one a few degrees askew may be named Korean.
constexpr std::array<std::string_view, 6> kEastAsianScripts = {"Han",    "Hangul",   "Japanese",
                                                               "Korean", "Katakana", "Hiragana"};

std::string script_named(const char* script, float confidence) {
  if (!script) return "";
  const bool east_asian = std::find(kEastAsianScripts.begin(), kEastAsianScripts.end(),
                                    std::string_view(script)) != kEastAsianScripts.end();
  if (east_asian) return "Han";
  return confidence >= kMinScriptConfidence ? script : "";
}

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
    layout.turn_known = turn_confidence >= kMinTurnConfidence;
    if (layout.turn_known) layout.quarter_turns = (360 - degrees) % 360 / 90;
    layout.script = script_named(script, script_confidence);
  }
  detector.Clear();
  return layout;
}

}  // namespace kestrova::sidecar
