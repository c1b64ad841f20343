/*
 * Joins the pages' texts into one reply, with one blank line between pages. It records where each
 * page starts in UTF-16 units, averages confidence by page length, and names languages from the
 * whole text, then from each page.
 */
#include "sidecar/ocr/ocr_result.h"

#include <algorithm>

#include "sidecar/ocr/language_detect.h"

namespace kestrova::sidecar {

namespace {

constexpr std::string_view kPageSeparator = "\n\n";

void add_once(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const auto& name : more)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> languages_of(const std::vector<PageText>& pages, std::string_view text) {
  // A short page in a language the rest drowns still names it.
  std::vector<std::string> languages = detect_languages(text);
  // The whole text's languages come first; each page then adds only names not yet listed, so no
  // name repeats.
  for (const auto& page : pages) add_once(languages, detect_languages(page.text));
  return languages;
}

}  // namespace

nlohmann::ordered_json OcrResult::to_json() const {
  return {
      {"text", text},   {"confidence", confidence},     {"languages_detected", languages_detected},
      {"pages", pages}, {"page_offsets", page_offsets}, {"warnings", warnings}};
}

OcrResult assemble_ocr_result(const std::vector<PageText>& pages) {
  OcrResult result;
  result.pages = static_cast<uint32_t>(pages.size());
  int64_t offset = 0;
  double weighted_confidence = 0;
  int64_t weight = 0;
  for (const auto& page : pages) {
    // The separator goes only between pages, so the first offset is 0: pages "ab" and "c" give
    // "ab\n\nc" with offsets 0 and 4.
    if (!result.page_offsets.empty()) {
      result.text += kPageSeparator;
      offset += utf16_length(kPageSeparator);
    }
    result.page_offsets.push_back(offset);
    result.text += page.text;
    const int64_t length = utf16_length(page.text);
    offset += length;
    // Weighted by length: 10 units at 0.9 and 30 at 0.5 give (9 + 15) / 40 = 0.6.
    weighted_confidence += page.confidence * static_cast<double>(length);
    weight += length;
  }
  // Empty pages weigh nothing; with no text at all, confidence stays 0 instead of dividing by
  // zero.
  if (weight > 0) result.confidence = weighted_confidence / static_cast<double>(weight);
  result.languages_detected = languages_of(pages, result.text);
  return result;
}

int64_t utf16_length(std::string_view utf8) {
  int64_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes 10xxxxxx add nothing, so "é" (two bytes) counts 1.
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts one code point
    // A four-byte lead adds a second unit: "a😀" counts 3.
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

}  // namespace kestrova::sidecar
