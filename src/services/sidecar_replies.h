#pragma once
// The sidecar's replies to "/ocr" and "/parse", read strictly and handed to
// the page unchanged, with their snake_case members in a fixed order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/strict_json.h"
#include "utils/json_columns.h"

namespace kestrova::services {

struct OcrResult {
  std::string text;
  double confidence = 0;
  std::vector<std::string> languages_detected;
  uint32_t pages = 0;
  std::vector<int64_t> page_offsets;  // empty when the reply has none

  // Reads a reply body: one JSON object with `text`, `confidence` (any number),
  // `languages_detected` and `pages`; other members are ignored. Throws
  // ReplyDecodeError for a missing, mistyped or repeated member.
  static OcrResult decode(std::string_view body);
  // {text, confidence, languages_detected, pages, page_offsets}
  OrderedJson to_json() const;
};

struct ParseResult {
  std::string text;
  OrderedJson metadata;  // any value, as received; null when absent

  // Reads a reply body: one JSON object with `text`; other members besides
  // `metadata` are ignored. Throws ReplyDecodeError like OcrResult::decode.
  static ParseResult decode(std::string_view body);
  // {text, metadata}
  OrderedJson to_json() const;
};

}  // namespace kestrova::services
