/*
 * Finds sums of money with one regular expression that needs a currency sign, code or word before
 * or after the number. Each match is claimed, with its white space read as plain spaces, and rated
 * 0.9.
 */
#include "sidecar/extract/amounts.h"

#include <unicode/uchar.h>

namespace kestrova::sidecar {

namespace {

const Pattern& amount_pattern() {
  // Thousands grouped by ",", ".", "'" or a (no-break) space, then up to two decimals.
  static const std::string number =
      "(?:\\d{1,3}(?:[,.'\\u00A0\\u202F ]\\d{3})+(?:[.,]\\d{1,2})?|\\d+(?:[.,]\\d{1,2})?)"
      "(?![\\p{N}])";
  static const std::string before =
      "(?:US\\$|€|\\$|£|¥|￥|(?:EUR|USD|GBP|CNY|RMB|CHF|CAD|JPY)(?![A-Za-z])|人民币)";
  static const std::string after =
      "(?:€|(?i:EUR|USD|GBP|CNY|RMB|CHF|CAD|JPY|euros?|dollars?)(?![\\p{L}])|万元|元|人民币)";
  static const std::string gap = "[ \\u00A0\\u202F]?";
  // The branch with the currency after the number also refuses a digit, dot or comma just before
  // it, so a match never starts inside a longer number.
  static const Pattern amount("(?<![A-Za-z0-9])(?:" + before + gap + number + "(?:" + gap + after +
                              ")?|(?<![\\p{N}.,])" + number + gap + after + ")");
  return amount;
}

std::string with_plain_spaces(const icu::UnicodeString& text) {
  icu::UnicodeString plain;
  for (int32_t i = 0; i < text.length(); ++i)
    plain.append(u_isUWhiteSpace(text[i]) ? u' ' : text[i]);
  return to_utf8(plain);
}

}  // namespace

ValueList find_amounts(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  ValueList amounts;
  for_each_match(amount_pattern(), text, [&](const icu::RegexMatcher& m) {
    const TextSpan span = group_span(m);
    // A stretch another field already took, such as a date, is skipped and not reported twice.
    if (!claimed.claim(span)) return;
    const std::string value =
        with_plain_spaces(icu::UnicodeString(text, span.start, span.end - span.start));
    amounts.add(rated_value(value, 0.9));
  });
  return amounts;
}

}  // namespace kestrova::sidecar
