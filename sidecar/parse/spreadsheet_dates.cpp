/*
 * Turns spreadsheet number cells into date or time text. format_fields reduces a format code to
 * its lower-cased field letters. is_date_format and time_text test those letters for day, year,
 * hour and second fields, together with lists of built-in format ids. time_text writes either an
 * elapsed duration or a time of day. serial_date_text turns a day serial in the 1900 or 1904 count
 * into an ISO date with an optional HH:MM. Each returns nothing rather than throwing for a serial
 * it cannot show.
 */
#include "sidecar/parse/spreadsheet_dates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "utils/ascii_case.h"

namespace kestrova::sidecar {

namespace {

// Past 9999-12-31 in either count.
constexpr double kLastSerial = 2958466;

// h:mm AM/PM, h:mm:ss AM/PM, h:mm, h:mm:ss, mm:ss, mm:ss.0
bool is_builtin_time(int id) { return (id >= 18 && id <= 21) || id == 45 || id == 47; }
// Among the built-in time ids, those whose format includes seconds.
bool builtin_time_shows_seconds(int id) { return id == 19 || id == 21 || id == 45 || id == 47; }

// [h]:mm:ss
bool is_builtin_elapsed(int id) { return id == 46; }

bool is_builtin_date(int id) {
  return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// 'h', 'm' or 's' for a code that counts elapsed time in that unit ("[h]:mm",
// "[mm]:ss"), else 0.
char elapsed_unit(std::string_view code) {
  // Each bracketed section is tried in turn; "[Red]" or "[>100]" is passed over because its
  // letters are not all one of h, m or s, while "[hh]" gives 'h'.
  for (size_t open = code.find('['); open != std::string_view::npos;
       open = code.find('[', open + 1)) {
    const size_t close = code.find(']', open);
    // An unclosed bracket ends the search with no unit.
    if (close == std::string_view::npos) break;
    const std::string_view inside = code.substr(open + 1, close - open - 1);
    if (inside.empty()) continue;
    const char unit = ascii_lower(inside[0]);
    const bool same_letter =
        std::all_of(inside.begin(), inside.end(), [&](char c) { return ascii_lower(c) == unit; });
    if (same_letter && (unit == 'h' || unit == 'm' || unit == 's')) return unit;
  }
  return 0;
}

// `fraction` of a day as "HH:MM" or "HH:MM:SS"; a time that rounds up to
// midnight shows midnight.
std::string clock_text(double fraction, bool seconds) {
  const int units = seconds ? 24 * 60 * 60 : 24 * 60;
  // The modulo turns a fraction that rounds to a whole day into midnight: 0.99999 in minutes is
  // lround(1439.99) = 1440, and 1440 % 1440 = 0 gives "00:00".
  const auto count = static_cast<int>(std::lround(fraction * units)) % units;
  char text[24];
  if (seconds)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", count / 3600, count / 60 % 60, count % 60);
  else
    std::snprintf(text, sizeof text, "%02d:%02d", count / 60, count % 60);
  return text;
}

// `days` counted in `unit` as the largest field, the smaller ones after it.
std::optional<std::string> elapsed_text(double days, char unit, bool seconds) {
  // Durations of 10^15 seconds or more give nothing, which keeps llround well inside long long.
  if (days * 24 * 60 * 60 >= 1e15) return std::nullopt;
  // Without seconds the duration is rounded to whole minutes first, then held in seconds so the
  // formatting below is the same: 1.1458333 days is 1650 minutes, 99000 seconds, giving "27:30".
  const auto total =
      seconds ? std::llround(days * 24 * 60 * 60) : std::llround(days * 24 * 60) * 60;
  char text[48];
  // For [s] the whole duration is seconds; for [m] minutes are the largest field.
  if (unit == 's') {
    std::snprintf(text, sizeof text, "%02lld", total);
  } else if (unit == 'm' && seconds) {
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
  } else if (unit == 'm') {
    std::snprintf(text, sizeof text, "%02lld", total / 60);
  } else if (seconds) {
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 3600, total / 60 % 60);
  }
  return std::string(text);
}

}  // namespace

// Quoted and bracketed sections are skipped to their closing mark, or to the end when it is
// missing. The character after a backslash, underscore or star is skipped along with it.
// Everything else is kept, with A-Z lowered: `yyyy-mm-dd "at" h` gives "yyyy-mm-dd  h".
std::string format_fields(std::string_view code) {
  std::string fields;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '[') {
      const size_t close = code.find(']', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is (or as padding)
    } else {
      fields += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return fields;
}

bool is_date_format(int format_id, std::string_view format_code) {
  if (is_builtin_date(format_id)) return true;
  const std::string fields = format_fields(format_code);
  // Any 'd' or 'y' left among the fields makes it a date; "mm:ss" has neither.
  return fields.find_first_of("dy") != std::string::npos;
}

std::optional<std::string> time_text(double serial, int format_id, std::string_view format_code) {
  // Built-in date ids, non-finite serials and negative serials give nothing here; dates are
  // written by serial_date_text.
  if (is_builtin_date(format_id) || !std::isfinite(serial) || serial < 0) return std::nullopt;
  const std::string fields = format_fields(format_code);
  if (fields.find_first_of("dy") != std::string::npos) return std::nullopt;
  // Built-in id 46 counts in hours; otherwise the unit comes from a bracket in the code.
  const char elapsed = is_builtin_elapsed(format_id) ? 'h' : elapsed_unit(format_code);
  // A bare 'm' does not qualify a code, so "mm" alone is not taken as a time.
  const bool custom_time = fields.find_first_of("hs") != std::string::npos;
  if (!elapsed && !is_builtin_time(format_id) && !custom_time) return std::nullopt;
  // Built-in time ids take seconds from their table; others show seconds for id 46, an [s] unit or
  // any 's' field.
  const bool seconds = is_builtin_time(format_id)
                           ? builtin_time_shows_seconds(format_id)
                           : is_builtin_elapsed(format_id) || elapsed == 's' ||
                                 fields.find('s') != std::string::npos;
  if (elapsed) return elapsed_text(serial, elapsed, seconds);
  // Only the fraction is shown: 23459.0416667 leaves 0.0416667, which is 60 minutes, giving
  // "01:00".
  return clock_text(serial - std::floor(serial), seconds);
}

std::optional<std::string> serial_date_text(double serial, bool from_1904) {
  using namespace std::chrono;
  // The 1900 count starts at day 1, the 1904 count at day 0.
  if (!std::isfinite(serial) || serial < (from_1904 ? 0 : 1) || serial >= kLastSerial)
    return std::nullopt;
  const auto days = static_cast<int>(std::floor(serial));
  // The 1900 count holds a 29 February 1900 that never was (day 60): days
  // after it count from 30 December 1899, those before from the 31st.
  const sys_days origin = from_1904   ? sys_days(1904y / January / 1)
                          : days < 61 ? sys_days(1899y / December / 31)
                                      : sys_days(1899y / December / 30);
  // In the 1900 count, serial 1 gives 1900-01-01 and 61 gives 1900-03-01; serial 60, the day that
  // never was, also lands on 1900-03-01. In the 1904 count, 0 gives 1904-01-01.
  const year_month_day date(origin + std::chrono::days(days));
  // The 1904 count starts later, so it passes the year 9999 before kLastSerial; the date is
  // refused here.
  if (date.year() > 9999y) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  const auto minutes = static_cast<int>(std::lround((serial - days) * 24 * 60));
  // A time that rounds to 0 or to a whole day shows the date alone: 45000.9999 is 1439.86 minutes,
  // rounded to 1440, and keeps its own date with no time.
  if (minutes <= 0 || minutes >= 24 * 60) return std::string(text);
  char time[24];
  std::snprintf(time, sizeof time, " %02d:%02d", minutes / 60, minutes % 60);
  return std::string(text) + time;
}

}  // namespace kestrova::sidecar
