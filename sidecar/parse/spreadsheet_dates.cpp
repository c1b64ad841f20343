#include "sidecar/parse/spreadsheet_dates.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kestrova::sidecar {

namespace {

// Past 9999-12-31 in either count.
constexpr double kLastSerial = 2958466;

bool is_builtin_date(int id) {
  return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// The code without its literal parts (quoted text, escaped characters) and
// bracketed ones (colours, locales, conditions).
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

}  // namespace

bool is_date_format(int format_id, std::string_view format_code) {
  if (is_builtin_date(format_id)) return true;
  const std::string fields = format_fields(format_code);
  return fields.find_first_of("dy") != std::string::npos;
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
  const year_month_day date(origin + std::chrono::days(days));
  if (date.year() > 9999y) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  const auto minutes = static_cast<int>(std::lround((serial - days) * 24 * 60));
  if (minutes <= 0 || minutes >= 24 * 60) return std::string(text);
  char time[24];
  std::snprintf(time, sizeof time, " %02d:%02d", minutes / 60, minutes % 60);
  return std::string(text) + time;
}

}  // namespace kestrova::sidecar
