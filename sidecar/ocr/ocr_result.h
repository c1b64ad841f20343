#pragma once
// The reply of an OCR request: the text of every page in page order, one
// blank line between pages, with where each page starts.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sidecar {

struct PageText {
  std::string text;   // UTF-8, without surrounding white space
  double confidence;  // 0 to 1; 1 for a text layer
  // Recognition read nothing from a page showing shapes of ink enough for
  // text: a page too poor or too askew to read, rather than a blank one.
  bool ink_unread = false;
};

struct OcrResult {
  std::string text;
  double confidence = 0;  // of the pages with text, weighted by their length; 0 without text
  // Those the pages' text shows, whether read from a text layer or recognised;
  // the languages the whole text shows come first.
  std::vector<std::string> languages_detected;
  uint32_t pages = 0;  // the document's, read or not
  // Where page i starts in `text`, in UTF-16 code units (the unit of the page's
  // strings): one entry per page read, the first 0.
  std::vector<int64_t> page_offsets;
  // What the reading left out or read at less than it holds (a page too
  // large, brought down), in English, one sentence each.
  std::vector<std::string> warnings;

  // {"text", "confidence", "languages_detected", "pages", "page_offsets", "warnings"}
  nlohmann::ordered_json to_json() const;
};

OcrResult assemble_ocr_result(const std::vector<PageText>& pages);

// The length of valid UTF-8 text in UTF-16 code units.
int64_t utf16_length(std::string_view utf8);

}  // namespace kestrova::sidecar
