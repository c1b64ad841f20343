/*
 * Drops reasoning spans by finding tags in a lowercased copy and copying the text between them
 * from the original, so only the tags ignore letter case.
 */
#include "services/think_blocks.h"

#include "utils/ascii_case.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace {

constexpr std::string_view kOpen = "<think>";
constexpr std::string_view kClose = "</think>";

std::string without_leading_white_space(const std::string& text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  // The trimmed view's offset within `text` is where its first non-white character sits; all-white
  // text gives an empty string.
  return text.substr(static_cast<size_t>(trimmed.data() - text.data()));
}

}  // namespace

std::string strip_think_blocks(std::string_view text) {
  const std::string lower = ascii_lower(text);
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = lower.find(kOpen, at);
    if (open == std::string::npos) {
      kept += text.substr(at);
      break;
    }
    kept += text.substr(at, open - at);
    const size_t close = lower.find(kClose, open + kOpen.size());
    // An unclosed tag ends the scan: "a<think>b" keeps "a".
    if (close == std::string::npos) break;
    at = close + kClose.size();
  }
  return without_leading_white_space(kept);
}

}  // namespace kestrova::services
