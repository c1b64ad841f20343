/*
 * Picks the expiry date from the dates that find_dates already found, tying them to expiry wording
 * through their spans. Labels are tried first through find_labelled_values, and the first label
 * whose value contains any date wins. Only when no label does is the fallback tried, which looks
 * for Chinese ending words right after a date.
 */
#include "sidecar/extract/expiry_date.h"

#include <algorithm>

#include "sidecar/extract/labelled_values.h"

namespace kestrova::sidecar {

namespace {

// Group 1 covers the whole label. The Latin alternatives must not touch letters on either side,
// while the Chinese ones match anywhere.
const Pattern& expiry_labels() {
  static const Pattern labels(
      "(?i)((?<![\\p{L}])(?:"
      "date\\s+of\\s+expiry|expiry\\s+date|expiration\\s+date|expiration|expiry|expires(?:\\s+on)?"
      "|valid\\s+(?:until|thru|through|till|to)|validity|valid\\s+from"
      "|expiring(?:\\s+on)?|will\\s+expire(?:\\s+on)?"
      "|date\\s+d['’]expiration|expir(?:e|ant|era|ée?)\\s+le|valable\\s+jusqu['’](?:au|à)"
      "|valide\\s+jusqu['’](?:au|à)|date\\s+de\\s+fin\\s+de\\s+validité|fin\\s+de\\s+validité"
      "|validité|valable\\s+du"
      ")(?![\\p{L}])|有效期至|有效期限|有效期|到期日期|到期日|截止日期|失效日期)");
  return labels;
}

// Chinese puts the verb after the date: "将于2026年3月31日到期", "至2030年1月1日止".
const Pattern& expiry_after_date() {
  static const Pattern words("[ \\t]*(?:到期|届满|失效|止)");
  return words;
}

std::optional<ExtractedValue> date_before_expiry_words(const icu::UnicodeString& text,
                                                       const std::vector<DateMatch>& dates) {
  // dates is in text order, so the earliest date followed by ending words is taken, such as the
  // date in "将于2026年3月31日到期".
  for (const auto& date : dates)
    if (match_at_start(expiry_after_date(), text, {date.span.end, text.length()}))
      return rated_value(date.iso, std::min(0.85, date.confidence));
  return std::nullopt;
}

// Every date inside `span`.
std::vector<const DateMatch*> dates_within(const std::vector<DateMatch>& dates, TextSpan span) {
  std::vector<const DateMatch*> inside;
  for (const auto& date : dates)
    if (date.span.start >= span.start && date.span.end <= span.end) inside.push_back(&date);
  return inside;
}

}  // namespace

std::optional<ExtractedValue> find_expiry_date(const icu::UnicodeString& text,
                                               const std::vector<DateMatch>& dates) {
  for (const auto& labelled : find_labelled_values(text, expiry_labels(), ~0u)) {
    const auto inside = dates_within(dates, labelled.value);
    if (inside.empty()) continue;
    const DateMatch* latest = inside.front();
    // Zero-padded ISO strings compare as dates, so "2030-01-01" > "2029-12-31".
    for (const DateMatch* date : inside)
      if (date->iso > latest->iso) latest = date;
    // A single date under the label is rated 0.9. A range such as "valid from 2024-01-01 to
    // 2029-01-01" is rated 0.85 and gives its later end.
    const double confidence = inside.size() == 1 ? 0.9 : 0.85;
    return rated_value(latest->iso, std::min(confidence, latest->confidence));
  }
  return date_before_expiry_words(text, dates);
}

}  // namespace kestrova::sidecar
