/*
 * Scans the opening lines of a mail, one per line feed, to find where a header block that never
 * gets its blank line gives way to body text. Each line must be a field, a fold of one, or a
 * leading mailbox "From " line.
 */
#include "sidecar/parse/mail_header_end.h"

namespace kestrova::sidecar {

namespace {

// A field name is printable ASCII without a colon; old mailers put spaces
// between it and the colon.
bool is_header_field(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && line[at] > ' ' && line[at] < 127 && line[at] != ':') ++at;
  if (at == 0) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == ':';
}

}  // namespace

std::optional<size_t> unclosed_header_end(std::string_view head) {
  for (size_t start = 0; start < head.size();) {
    const size_t feed = head.find('\n', start);
    if (feed == std::string_view::npos) return std::nullopt;
    std::string_view line = head.substr(start, feed - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    const bool continued = start > 0 && (line[0] == ' ' || line[0] == '\t');
    const bool mailbox_from = start == 0 && line.starts_with("From ");
    // For "Subject: hi\nHello\n" the second line fails and 12 is returned; a failing first line
    // gives nothing.
    if (!continued && !mailbox_from && !is_header_field(line))
      return start > 0 ? std::optional(start) : std::nullopt;
    start = feed + 1;
  }
  return std::nullopt;
}

}  // namespace kestrova::sidecar
