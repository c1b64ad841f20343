/*
 * Reads at most the first 4096 bytes of a file and, when they show a format the office readers do
 * not handle, throws a 415 RequestError that names it. format_of decides in a fixed order: package
 * signatures, compound signature and an empty head give nothing; then PDF, a text test, RTF, HTML
 * and other markup; last, separated versus plain text. refuse_other_format returns quietly
 * whenever format_of gives nothing, leaving the file to its reader, while refuse_unread_format
 * always throws.
 */
#include "sidecar/parse/other_formats.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidecar/file_head.h"
#include "sidecar/request_error.h"
#include "utils/ascii_case.h"

namespace kestrova::sidecar {

namespace {

// Only this many leading bytes are examined, so a line cut at this limit still counts as one of
// the lines looked at.
constexpr size_t kHeadBytes = 4096;
constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kEmptyZipSignature = "PK\x05\x06";
constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Separated text shows its separator on each of its first lines, and has more than one.
constexpr size_t kSeparatedLinesLooked = 5;

// Bytes from 0x80 up pass, so UTF-8 and other 8-bit text count as text.
bool is_text(std::string_view head) {
  return std::none_of(head.begin(), head.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') ||
           byte == 0x7F;
  });
}

// Whole lines of the head (the last one may be cut), without empty ones.
std::vector<std::string_view> first_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty() && lines.size() < kSeparatedLinesLooked) {
    // find gives npos when no newline remains, and min turns that into the head's size, so the
    // rest becomes the last line.
    const size_t end = std::min(head.find('\n'), head.size());
    // Blank lines, including the lone carriage return a blank CRLF line leaves, are skipped and do
    // not count toward the lines looked at.
    if (const std::string_view line = head.substr(0, end); !line.empty() && line != "\r")
      lines.push_back(line);
    // end + 1 steps past the newline; min keeps the last line from removing more than is left.
    head.remove_prefix(std::min(end + 1, head.size()));
  }
  return lines;
}

std::optional<std::string_view> separated_text(std::string_view head) {
  const std::vector<std::string_view> lines = first_lines(head);
  // A single non-empty line cannot show a repeated separator, so such a head falls through to
  // plain text.
  if (lines.size() < 2) return std::nullopt;
  // Tried in order, comma first: lines "a,b\tc" and "d,e" give CSV because every line holds a
  // comma. A semicolon is also reported as CSV.
  for (const auto& [separator, name] :
       {std::pair{',', "comma-separated text (CSV)"}, std::pair{';', "comma-separated text (CSV)"},
        std::pair{'\t', "tab-separated text (TSV)"}})
    if (std::all_of(lines.begin(), lines.end(), [separator](std::string_view line) {
          return line.find(separator) != std::string_view::npos;
        }))
      return name;
  return std::nullopt;
}

std::optional<std::string_view> format_of(std::string_view head) {
  // An empty head, a ZIP package, an empty ZIP or a compound file is left to the office reader.
  if (head.starts_with(kZipSignature) || head.starts_with(kEmptyZipSignature) ||
      head.starts_with(kCompoundSignature) || head.empty())
    return std::nullopt;
  // Checked before the text test, so a PDF head that holds control bytes is still named.
  if (head.starts_with("%PDF-")) return "a PDF";
  // The UTF-8 mark is dropped so the checks below see the first character after it.
  if (head.starts_with(kUtf8Mark)) head.remove_prefix(kUtf8Mark.size());
  if (!is_text(head)) return std::nullopt;
  if (head.starts_with("{\\rtf")) return "rich text (RTF)";
  // Only the first 64 bytes, lower-cased and after leading whitespace, are searched for an HTML
  // start.
  const std::string start = ascii_lower(head.substr(0, 64));
  const size_t first = start.find_first_not_of(" \t\r\n");
  if (first != std::string::npos &&
      (start.compare(first, 14, "<!doctype html") == 0 || start.compare(first, 5, "<html") == 0))
    return "a web page (HTML)";
  // Other markup that starts with '<' is not named and goes on to the reader.
  if (first != std::string::npos && start[first] == '<') return std::nullopt;  // some XML
  // Text that passes every check is refused too, as CSV, TSV or plain text.
  return separated_text(head).value_or("plain text");
}

}  // namespace

void refuse_other_format(const std::filesystem::path& file) {
  if (const auto format = format_of(read_file_head(file, kHeadBytes)))
    refuse_unread_format(*format);
}

void refuse_unread_format(std::string_view format) {
  throw RequestError(415,
                     "the file is " + std::string(format) + ", a format the parser does not read");
}

}  // namespace kestrova::sidecar
