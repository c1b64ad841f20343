#pragma once
// ICU regular expressions compiled once and shared by every request thread,
// run over a document held as UTF-16 (the unit of the page's offsets).
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// A stretch of a UTF-16 text, [start, end).
struct TextSpan {
  int32_t start = 0;
  int32_t end = 0;
  bool empty() const { return end <= start; }
};

// One compiled pattern; immutable, so one instance serves concurrent requests.
// Throws std::logic_error when `source` (UTF-8) does not compile.
class Pattern {
 public:
  explicit Pattern(std::string_view source);

  // A fresh matcher over `text`, which must outlive it.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;

 private:
  std::unique_ptr<icu::RegexPattern> compiled_;
};

// Calls `on_match(matcher)` for every match of `pattern` in `text`, left to right.
template <class OnMatch>
void for_each_match(const Pattern& pattern, const icu::UnicodeString& text, OnMatch&& on_match) {
  const auto matcher = pattern.matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) on_match(*matcher);
}

// The match of `pattern` that begins right at the start of `within` and stays
// inside it, or nothing.
std::optional<TextSpan> match_at_start(const Pattern& pattern, const icu::UnicodeString& text,
                                       TextSpan within);

// The first match of `pattern` that lies inside `within`, or nothing.
std::optional<TextSpan> first_match_within(const Pattern& pattern, const icu::UnicodeString& text,
                                           TextSpan within);

// Where `group` of the current match lies; empty at 0 when it took no part.
TextSpan group_span(const icu::RegexMatcher& matcher, int32_t group = 0);
// The text of `group` of the current match, as UTF-8; "" when it took no part.
std::string group_text(const icu::RegexMatcher& matcher, int32_t group = 0);

icu::UnicodeString to_utf16(std::string_view utf8);
std::string to_utf8(const icu::UnicodeString& text);
std::string utf8_of_span(const icu::UnicodeString& text, TextSpan span);

}  // namespace kestrova::sidecar
