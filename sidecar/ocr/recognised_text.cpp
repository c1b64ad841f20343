/*
 * Tidies recogniser output in a fixed order: it makes the text valid UTF-8, drops spaces between
 * two wide characters, then drops trailing spaces and tabs from each line, keeps at most one blank
 * line in a row, and trims the whole.
 */
#include "sidecar/ocr/recognised_text.h"

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <vector>

#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// Characters written without spaces between them: Han and the full-width forms
// and punctuation around them.
bool is_wide(UChar32 c) {
  // The CJK symbols and punctuation block and the full-width forms block count as wide without a
  // script lookup.
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  UErrorCode status = U_ZERO_ERROR;
  // The c >= 0 test keeps out the negative value U8_NEXT gives for an ill-formed sequence.
  return c >= 0 && uscript_getScript(c, &status) == USCRIPT_HAN;
}

struct CodePoint {
  UChar32 value;
  std::string_view bytes;
};

std::vector<CodePoint> code_points(std::string_view text) {
  std::vector<CodePoint> points;
  // Each entry keeps its own bytes, so the output copies the input unchanged apart from the spaces
  // dropped.
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    points.push_back({c, text.substr(start, i - start)});
  }
  return points;
}

std::string without_spaces_between_wide(std::string_view text) {
  const auto points = code_points(text);
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].value == ' ') {
      size_t next = i;
      while (next < points.size() && points[next].value == ' ') ++next;
      // A run of spaces goes only when the characters on both sides are wide: "中 文" becomes "中文",
      // while "中 a" and a leading run stay.
      if (i > 0 && next < points.size() && is_wide(points[i - 1].value) &&
          is_wide(points[next].value)) {
        // This points at the run's last space, so the loop's ++i lands on the wide character after
        // it.
        i = next - 1;
        continue;
      }
    }
    out += points[i].bytes;
  }
  return out;
}

void drop_trailing_spaces(std::string& line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
}

}  // namespace

std::string tidy_recognised_text(std::string_view raw) {
  const std::string text = without_spaces_between_wide(utf8_lossy(raw));
  std::string out;
  std::string line;
  int blank_run = 0;
  size_t start = 0;
  // With <= the part after the last newline, even an empty one, is handled as a line.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    line = text.substr(start, end - start);
    drop_trailing_spaces(line);
    // Counts empty lines in a row and drops the second and later ones: "a\n\n\nb" gives "a\n\nb".
    blank_run = line.empty() ? blank_run + 1 : 0;
    if (blank_run <= 1) out += line + "\n";
    start = end + 1;
  }
  return std::string(trim_white_space(out));
}

}  // namespace kestrova::sidecar
