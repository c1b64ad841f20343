#include "sidecar/parse/spreadsheet_dates.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kestrova::sidecar {

namespace {

// Past 9999-12-31 in either count.
constexpr double kLastSerial = 2958466;

// h:mm AM/PM, h:mm:ss AM/PM, h:mm, h:mm:ss, mm:ss, mm:ss.0
bool is_builtin_time(int id) { return (id >= 18 && id <= 21) || id == 45 || id == 47; }
bool builtin_time_shows_seconds(int id) { return id == 19 || id == 21 || id == 45 || id == 47; }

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

std::optional<std::string> time_of_day_text(double serial, int format_id,
                                            std::string_view format_code) {
  if (is_builtin_date(format_id)) return std::nullopt;
  const std::string fields = format_fields(format_code);
  const bool custom_time = fields.find_first_of("dy") == std::string::npos &&
                           fields.find_first_of("hs") != std::string::npos;
  if (!is_builtin_time(format_id) && !custom_time) return std::nullopt;
  if (!std::isfinite(serial) || serial < 0 || serial >= 1) return std::nullopt;
  const bool seconds = is_builtin_time(format_id) ? builtin_time_shows_seconds(format_id)
                                                  : fields.find('s') != std::string::npos;
  const int units = seconds ? 24 * 60 * 60 : 24 * 60;
  const auto count = static_cast<int>(std::lround(serial * units));
  if (count >= units) return std::nullopt;
  char text[24];
  if (seconds)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", count / 3600, count / 60 % 60, count % 60);
  else
    std::snprintf(text, sizeof text, "%02d:%02d", count / 60, count % 60);
  return std::string(text);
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
