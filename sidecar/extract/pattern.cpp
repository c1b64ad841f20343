/*
 * Wraps ICU's RegexPattern so that a bad pattern fails at construction and each search gets its
 * own matcher. Helpers turn match positions into TextSpans and convert between UTF-8 and the
 * UTF-16 in which every offset counts. match_at_start and first_match_within confine a fresh
 * matcher to a region.
 */
#include "sidecar/extract/pattern.h"

#include <stdexcept>

namespace kestrova::sidecar {

// Compiled with no flags, so any case-insensitive part must be written into the source as
// (?i:...).
Pattern::Pattern(std::string_view source) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  compiled_.reset(icu::RegexPattern::compile(to_utf16(source), 0, where, status));
  // The message names the offset of the parse error and the whole source.
  if (U_FAILURE(status))
    throw std::logic_error("pattern does not compile at offset " + std::to_string(where.offset) +
                           ": " + std::string(source));
}

// A matcher carries search state, so every call builds a new one, and the shared compiled pattern
// is only read.
std::unique_ptr<icu::RegexMatcher> Pattern::matcher(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(text, status));
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return matcher;
}

std::optional<TextSpan> match_at_start(const Pattern& pattern, const icu::UnicodeString& text,
                                       TextSpan within) {
  const auto matcher = pattern.matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  // An invalid region sets `status`, and the function then returns nothing.
  matcher->region(within.start, within.end, status);
  // lookingAt anchors the match at the region's start but need not reach the region's end.
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  return group_span(*matcher);
}

std::optional<TextSpan> first_match_within(const Pattern& pattern, const icu::UnicodeString& text,
                                           TextSpan within) {
  const auto matcher = pattern.matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  matcher->region(within.start, within.end, status);
  // find searches only inside the region, so a match may start anywhere in `within` but cannot
  // leave it.
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  return group_span(*matcher);
}

TextSpan group_span(const icu::RegexMatcher& matcher, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU reports -1 for a group that did not take part. That case, or any error, gives the empty
  // {0, 0} span.
  const int32_t start = matcher.start(group, status);
  const int32_t end = matcher.end(group, status);
  if (U_FAILURE(status) || start < 0) return {};
  return {start, end};
}

std::string group_text(const icu::RegexMatcher& matcher, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = matcher.group(group, status);
  // A failed lookup gives "" rather than an exception.
  return U_FAILURE(status) ? std::string() : to_utf8(text);
}

icu::UnicodeString to_utf16(std::string_view utf8) {
  // The size is narrowed to int32_t, the length type StringPiece takes.
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string utf8_of_span(const icu::UnicodeString& text, TextSpan span) {
  // An empty span returns "" without reading `text`.
  if (span.empty()) return {};
  return to_utf8(text.tempSubStringBetween(span.start, span.end));
}

}  // namespace kestrova::sidecar
