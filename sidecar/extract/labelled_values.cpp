/*
 * Finds every label of a caller's pattern in one pass and records the line breaks once. It then
 * reads each label's value, bounded by the start of the next label. The value is the rest of the
 * label's line when something follows there, else the next non-blank line, provided that line
 * starts before the next label.
 */
#include "sidecar/extract/labelled_values.h"

#include <unicode/uchar.h>

#include <optional>

#include "sidecar/extract/line_bounds.h"

namespace kestrova::sidecar {

namespace {

// `kind` is the number of the first capture group that took part. `span` is the whole match, not
// the group.
struct FoundLabel {
  int32_t kind;
  TextSpan span;
};

// LF, CR, VT, FF, NEL and the Unicode line and paragraph separators. The same test feeds
// LineBounds, so no value crosses any of them.
bool is_line_break(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// White space that keeps to the line, so skip_blanks never moves a label's value onto the next
// line.
bool is_blank(UChar c) { return u_isUWhiteSpace(c) && !is_line_break(c); }

int32_t skip_blanks(const icu::UnicodeString& text, int32_t at) {
  while (at < text.length() && is_blank(text[at])) ++at;
  return at;
}

// The next line that holds more than white space, as a trimmed span.
std::optional<TextSpan> next_filled_line(const icu::UnicodeString& text, const LineBounds& lines,
                                         int32_t at) {
  // Each round skips the breaks at `at`, trims the line they lead to, and moves to that line's end
  // when it is blank. Reaching the text's end yields nothing.
  while (at < text.length()) {
    while (at < text.length() && is_line_break(text[at])) ++at;
    const TextSpan line = trim_span(text, {at, lines.line_end(at)});
    if (!line.empty()) return line;
    at = lines.line_end(at);
  }
  return std::nullopt;
}

std::vector<FoundLabel> find_labels(const icu::UnicodeString& text, const Pattern& labels) {
  std::vector<FoundLabel> found;
  for_each_match(labels, text, [&](const icu::RegexMatcher& m) {
    // Lower groups are tried first. An empty group counts as not taking part, because group_span
    // gives an empty span for that case.
    for (int32_t group = 1; group <= m.groupCount(); ++group) {
      if (group_span(m, group).empty()) continue;
      found.push_back({group, group_span(m)});
      return;
    }
  });
  return found;
}

std::optional<TextSpan> value_after(const icu::UnicodeString& text, const LineBounds& lines,
                                    const FoundLabel& label, int32_t next_label_start, bool loose) {
  int32_t at = skip_blanks(text, label.span.end);
  // Both the ASCII colon and the full-width colon U+FF1A introduce a value.
  const bool colon = at < text.length() && (text[at] == u':' || text[at] == u'：');
  if (colon) at = skip_blanks(text, at + 1);
  const int32_t end = lines.line_end(at);
  // Only blanks follow the label on its line. This case is taken even without a colon and even for
  // strict kinds. The value is dropped when the next filled line starts at or past the next label,
  // which then owns that line.
  if (at == end) {
    const auto line = next_filled_line(text, lines, end);
    if (!line || line->start >= next_label_start) return std::nullopt;
    return line;
  }
  // Text follows on the same line with no colon, so a strict label here is prose using the word.
  if (!colon && !loose) return std::nullopt;
  // Cut at a label sharing the line. For "Nom: Dupont Prénom: Marie", the first value runs from
  // 'D' to the start of "Prénom" and trims to "Dupont".
  const TextSpan value = trim_span(text, {at, std::min(end, next_label_start)});
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

TextSpan trim_span(const icu::UnicodeString& text, TextSpan span) {
  while (span.start < span.end && u_isUWhiteSpace(text[span.start])) ++span.start;
  while (span.end > span.start && u_isUWhiteSpace(text[span.end - 1])) --span.end;
  return span;
}

std::vector<LabelledValue> find_labelled_values(const icu::UnicodeString& text,
                                                const Pattern& labels, uint32_t loose_kinds) {
  const std::vector<FoundLabel> found = find_labels(text, labels);
  const LineBounds lines(text, is_line_break);
  std::vector<LabelledValue> values;
  for (size_t i = 0; i < found.size(); ++i) {
    // The last label's value may run to the text's end.
    const int32_t next_start = i + 1 < found.size() ? found[i + 1].span.start : text.length();
    // Bit `kind` of the mask. With kind 4, a mask of 1u << 4 makes that label loose.
    const bool loose = (loose_kinds >> found[i].kind) & 1u;
    if (const auto value = value_after(text, lines, found[i], next_start, loose))
      values.push_back({found[i].kind, found[i].span, *value});
  }
  return values;
}

}  // namespace kestrova::sidecar
