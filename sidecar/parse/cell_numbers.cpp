#include "sidecar/parse/cell_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "sidecar/parse/spreadsheet_dates.h"
#include "utils/decimal_text.h"

namespace kestrova::sidecar {

namespace {

constexpr int kPercentFormat = 9, kPercentTwoDecimalsFormat = 10;
// A double has 17 significant digits: a format may pad them with a few more
// zeros, but one of millions of zeros would only make every cell huge.
constexpr size_t kMostFixedDigits = 30;
// Spreadsheets keep a format code to 255 characters; a longer one is built
// to make the reading of every cell that uses it slow, and shows as General.
constexpr size_t kLongestFormatCodeBytes = 1024;

// The first section of a code (the one for positive numbers), without quoted text.
std::string_view first_section(std::string_view code) {
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') quoted = !quoted;
    if (code[i] == '\\') ++i;
    if (!quoted && code[i] == ';') return code.substr(0, i);
  }
  return code;
}

// The decimals a percent format shows, or nothing when it shows no percentage.
std::optional<int> percent_decimals(const NumberFormat& format) {
  if (format.id == kPercentFormat) return 0;
  if (format.id == kPercentTwoDecimalsFormat) return 2;
  const std::string fields = format_fields(first_section(format.code));
  if (fields.find('%') == std::string::npos) return std::nullopt;
  const size_t point = fields.find('.');
  if (point == std::string::npos) return 0;
  return static_cast<int>(std::count_if(fields.begin() + static_cast<std::ptrdiff_t>(point),
                                        fields.end(),
                                        [](char c) { return c == '0' || c == '#' || c == '?'; }));
}

// The digits a format of zeros alone ("000000", often with a quoted prefix)
// shows at least, at most kMostFixedDigits, or 0 for any other format.
size_t fixed_digits(const NumberFormat& format) {
  const std::string fields = format_fields(first_section(format.code));
  if (fields.size() < 2 || fields.find_first_not_of('0') != std::string::npos) return 0;
  return std::min(fields.size(), kMostFixedDigits);
}

// `value` rounded to a whole number of at least `digits` digits: 42 as "000042".
std::string fixed_digits_text(double value, size_t digits) {
  const long long whole = std::llround(value);
  std::string text = std::to_string(whole < 0 ? -whole : whole);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return (whole < 0 ? "-" : "") + text;
}

}  // namespace

std::string shortest_number_text(double value) {
  if (value == 0) return "0";  // never "-0"
  // Plain decimals as a sheet shows them (1000000000, not 1e+09), exponents
  // only for the very large and the very small.
  const double size = std::fabs(value);
  const auto format =
      size >= 1e-5 && size < 1e15 ? std::chars_format::fixed : std::chars_format::general;
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, format);
  return error == std::errc() ? std::string(text, end) : std::string();
}

std::string number_as_shown(double value, const NumberFormat& format, bool from_1904) {
  if (format.code.size() > kLongestFormatCodeBytes) return shortest_number_text(value);
  if (is_date_format(format.id, format.code))
    if (auto date = serial_date_text(value, from_1904)) return *date;
  if (auto time = time_text(value, format.id, format.code)) return *time;
  if (const size_t digits = fixed_digits(format); digits > 0 && std::fabs(value) < 1e15)
    return fixed_digits_text(value, digits);
  if (const auto decimals = percent_decimals(format); decimals && std::isfinite(value))
    return decimal_text(value * 100, *decimals) + "%";
  return shortest_number_text(value);
}

}  // namespace kestrova::sidecar
