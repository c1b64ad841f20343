/*
 * Cuts long texts at a character boundary before quoting them, and writes line breaks as escapes
 * so each quote stays on one line.
 */
#include "services/reply_excerpt.h"

namespace kestrova::services {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string quoted_excerpt(std::string_view text) {
  if (text.size() <= kMaxQuotedBytes) return std::string(text);
  size_t end = kMaxQuotedBytes;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return std::string(text.substr(0, end)) + "… [" + std::to_string(text.size() - end) +
         " more bytes]";
}

std::string on_one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  return line;
}

}  // namespace kestrova::services
