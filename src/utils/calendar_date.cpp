/*
 * Parses and formats calendar dates as std::chrono year_month_day. Both parsers split on exactly
 * two dashes, read each field as digits, and reject impossible dates through `ok()`. The due-date
 * parser also turns slashes into dashes and tries three field orders, answering the canonical ISO
 * text. `local_date` turns a clock time into the local zone's date.
 */
#include "utils/calendar_date.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace kestrova {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

// A field of `min_digits` to `max_digits` ASCII digits, nothing else.
std::optional<int> read_number(std::string_view field, size_t min_digits, size_t max_digits) {
  // At most four digits are ever asked for, so the value cannot overflow an int.
  if (field.size() < min_digits || field.size() > max_digits) return std::nullopt;
  int value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The three "-"-separated fields of `text`, or nothing when there are not exactly three.
std::optional<std::array<std::string_view, 3>> split_fields(std::string_view text) {
  const size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find('-', first + 1);
  // A third dash means a fourth field, which is refused; "2024-01-02-" fails.
  if (second == std::string_view::npos || text.find('-', second + 1) != std::string_view::npos)
    return std::nullopt;
  return std::array{text.substr(0, first), text.substr(first + 1, second - first - 1),
                    text.substr(second + 1)};
}

std::optional<year_month_day> make_date(std::string_view y, std::string_view m,
                                        std::string_view d) {
  const auto yy = read_number(y, 4, 4);
  // One or two digits each, so "2024-3-5" is accepted.
  const auto mm = read_number(m, 1, 2);
  const auto dd = read_number(d, 1, 2);
  if (!yy || !mm || !dd) return std::nullopt;
  const year_month_day date{year{*yy}, month{static_cast<unsigned>(*mm)},
                            day{static_cast<unsigned>(*dd)}};
  // Rejects month 13, or 2023-02-29, which is not a leap day.
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<year_month_day> parse_iso_date(std::string_view text) {
  const auto f = split_fields(text);
  if (!f) return std::nullopt;
  return make_date((*f)[0], (*f)[1], (*f)[2]);
}

std::optional<std::string> parse_due_date(std::string_view text) {
  std::string dashed(text);
  for (char& c : dashed)
    if (c == '/') c = '-';
  const auto f = split_fields(dashed);
  if (!f) return std::nullopt;
  const auto& [a, b, c] = *f;
  auto date = make_date(a, b, c);        // %Y-%m-%d
  // Tried after year-first fails. "03/04/2024" reads as day first, giving 2024-04-03. "12/31/2024"
  // fails here because month 31 does not exist, then succeeds month-first.
  if (!date) date = make_date(c, b, a);  // %d-%m-%Y
  if (!date) date = make_date(c, a, b);  // %m-%d-%Y
  if (!date) return std::nullopt;
  return format_iso_date(*date);
}

std::string format_iso_date(year_month_day date) {
  char text[16];
  // Zero padding keeps the text fixed-width: year 987, month 3, day 5 gives "0987-03-05".
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

year_month_day local_date(Clock::time_point t) {
  tzset();  // localtime_r may otherwise keep a zone read before `TZ` changed
  const std::time_t seconds = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from zero.
  return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                        day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace kestrova
