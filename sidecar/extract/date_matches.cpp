/*
 * Finds written dates by running five regular expressions over the text in a fixed order. Each
 * expression is paired with a reader that turns its capture groups into a year, month, day and
 * confidence. A match is dropped if its span overlaps a claimed one, if its month name is not in
 * the table, or if its numbers are not a real date from 1900 to 2199. Otherwise its span is
 * claimed, so later forms cannot take it. The named-month forms run before the numeric ones and so
 * win any overlap. The results are sorted by start offset at the end.
 */
#include "sidecar/extract/date_matches.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {

namespace {

struct MonthName {
  std::string_view name;
  int month;
};

// Longest first, so that an alternation never settles for a shorter prefix.
constexpr MonthName kMonthNames[] = {
    {"september", 9}, {"septembre", 9}, {"décembre", 12}, {"decembre", 12}, {"novembre", 11},
    {"february", 2},  {"février", 2},   {"fevrier", 2},   {"november", 11}, {"december", 12},
    {"juillet", 7},   {"octobre", 10},  {"january", 1},   {"october", 10},  {"janvier", 1},
    {"august", 8},    {"avril", 4},     {"march", 3},     {"april", 4},     {"sept", 9},
    {"janv", 1},      {"févr", 2},      {"fevr", 2},      {"juil", 7},      {"july", 7},
    {"june", 6},      {"juin", 6},      {"mars", 3},      {"août", 8},      {"aout", 8},
    {"jan", 1},       {"feb", 2},       {"mar", 3},       {"apr", 4},       {"avr", 4},
    {"may", 5},       {"mai", 5},       {"jun", 6},       {"jul", 7},       {"aug", 8},
    {"sep", 9},       {"oct", 10},      {"nov", 11},      {"dec", 12},      {"déc", 12},
};

// Joins every spelling in table order with '|', as in "september|septembre|...", to form the body
// of the month capture group built in date_forms.
std::string month_alternation() {
  std::string alternation;
  for (const auto& month : kMonthNames) {
    if (!alternation.empty()) alternation += '|';
    alternation += month.name;
  }
  return alternation;
}

// Lowers the captured name with the root locale and looks for an exact table entry, so "Sept"
// gives 9. With no entry it returns nothing, and the reader then rejects the match.
std::optional<int> month_number(const icu::RegexMatcher& matcher, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString name = matcher.group(group, status);
  const std::string lower = to_utf8(name.toLower(icu::Locale::getRoot()));
  for (const auto& month : kMonthNames)
    if (month.name == lower) return month.month;
  return std::nullopt;
}

// Any decimal digits (ASCII, full-width, ...) as a number.
int number_of(const icu::RegexMatcher& matcher, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString digits = matcher.group(group, status);
  int value = 0;
  // Builds the number in base ten, one UTF-16 unit per digit, so "07" gives 7 and full-width
  // "２０２４" gives 2024.
  for (int32_t i = 0; i < digits.length(); ++i) value = value * 10 + u_charDigitValue(digits[i]);
  return value;
}

std::optional<std::string> iso_date(int year, int month, int day) {
  if (year < 1900 || year > 2199) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // ok() rejects impossible days, so 2024-02-29 passes while 2023-02-29, 2024-04-31 and month 13
  // from a numeric form return nothing.
  if (month < 1 || day < 1 || !date.ok()) return std::nullopt;
  char text[40];
  // Zero-padded widths of four and two: year 2024, month 3, day 7 gives "2024-03-07".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return std::string(text);
}

// One match as a reader sees it before validation; confidence is the rating the date will carry if
// iso_date accepts it.
struct Reading {
  int year;
  int month;
  int day;
  double confidence;
};

using Reader = std::optional<Reading> (*)(const icu::RegexMatcher&);

// Day is group 1, month name group 2, year group 3, so "3rd of March 2024" reads as year 2024,
// month 3, day 3.
std::optional<Reading> day_month_name_year(const icu::RegexMatcher& m) {
  const auto month = month_number(m, 2);
  if (!month) return std::nullopt;
  return Reading{number_of(m, 3), *month, number_of(m, 1), 0.95};
}

// Month name is group 1, day group 2, year group 3, as in "March 3, 2024".
std::optional<Reading> month_name_day_year(const icu::RegexMatcher& m) {
  const auto month = month_number(m, 1);
  if (!month) return std::nullopt;
  return Reading{number_of(m, 3), *month, number_of(m, 2), 0.95};
}

std::optional<Reading> year_month_day_text(const icu::RegexMatcher& m) {
  return Reading{number_of(m, 1), number_of(m, 2), number_of(m, 3), 0.95};
}

// Group 2 is the separator, which the pattern repeats through \2, so month and day are groups 3
// and 4, as in "2024/03/07".
std::optional<Reading> year_first_numeric(const icu::RegexMatcher& m) {
  return Reading{number_of(m, 1), number_of(m, 3), number_of(m, 4), 0.9};
}

// 03/04/2024 reads either way: day first, as in French and British use.
std::optional<Reading> day_or_month_first(const icu::RegexMatcher& m) {
  const int first = number_of(m, 1);
  const int second = number_of(m, 3);
  const int year = number_of(m, 4);
  // When first > 12, only day first works ("13/04/2024" is 13 April). When second > 12, only month
  // first works ("04/13/2024" is also 13 April). Equal numbers read the same either way. Otherwise
  // both readings fit, and day first is taken at 0.65, below kReviewBelow, so the date is flagged
  // for review.
  if (first > 12 || first == second) return Reading{year, second, first, 0.9};
  if (second > 12) return Reading{year, first, second, 0.9};
  return Reading{year, second, first, 0.65};
}

// Pairs a pattern, held by reference to a function-local static in date_forms, with the reader for
// its groups.
struct DateForm {
  const Pattern& pattern;
  Reader read;
};

// The patterns and the vector are built once, on the first call. The order of the vector is the
// order find_dates tries the forms, so it decides which form wins an overlap.
const std::vector<DateForm>& date_forms() {
  static const std::string months = "(" + month_alternation() + ")";
  // Allows English and French ordinal endings, an optional "of", and separators including the
  // no-break space. The lookbehind keeps the day from being the tail of a longer word or number.
  static const Pattern day_month(
      "(?i)(?<![\\p{L}\\p{N}])(\\d{1,2})(?:st|nd|rd|th|er|e)?[ \\t\\u00A0\\-/.]*(?:of[ \\t]+)?" +
      months + "(?!\\p{L})\\.?[ \\t\\u00A0\\-/.,]*(\\d{4})(?!\\p{N})");
  static const Pattern month_day("(?i)(?<![\\p{L}\\p{N}])" + months +
                                 "(?!\\p{L})\\.?[ \\t\\u00A0]+(\\d{1,2})(?:st|nd|rd|th)?,?[ "
                                 "\\t\\u00A0]+(\\d{4})(?!\\p{N})");
  // The characters 年, 月 and 日 or 号 mark the end of each number, so this form has no boundary
  // checks of its own.
  static const Pattern chinese(
      "(\\d{4})[ \\t]*年[ \\t]*(\\d{1,2})[ \\t]*月[ \\t]*(\\d{1,2})[ \\t]*[日号]");
  // \2 requires both separators to be the same, so "2024-03/07" does not match.
  static const Pattern year_first(
      "(?<![\\p{N}])(\\d{4})([\\-/.])(\\d{1,2})\\2(\\d{1,2})(?![\\p{N}])");
  static const Pattern day_first(
      "(?<![\\p{N}])(\\d{1,2})([\\-/.])(\\d{1,2})\\2(\\d{4})(?![\\p{N}])");
  static const std::vector<DateForm> forms = {{day_month, day_month_name_year},
                                              {month_day, month_name_day_year},
                                              {chinese, year_month_day_text},
                                              {year_first, year_first_numeric},
                                              {day_first, day_or_month_first}};
  return forms;
}

}  // namespace

std::vector<DateMatch> find_dates(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  std::vector<DateMatch> dates;
  for (const auto& form : date_forms()) {
    // Within one form, matches arrive in text order. An overlapping span is skipped before any
    // reading is done.
    for_each_match(form.pattern, text, [&](const icu::RegexMatcher& m) {
      const TextSpan span = group_span(m);
      if (claimed.overlaps(span)) return;
      const auto reading = form.read(m);
      if (!reading) return;
      const auto iso = iso_date(reading->year, reading->month, reading->day);
      // The span is claimed only after validation, so a rejected match leaves it free for a later
      // form. If the claim fails, the date is not added.
      if (!iso || !claimed.claim(span)) return;
      dates.push_back({span, *iso, reading->confidence});
    });
  }
  // Each form's matches were appended as a block, so sorting by start restores text order across
  // forms.
  std::sort(dates.begin(), dates.end(),
            [](const DateMatch& a, const DateMatch& b) { return a.span.start < b.span.start; });
  return dates;
}

}  // namespace kestrova::sidecar
