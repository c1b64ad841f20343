#pragma once
// Spreadsheets store a date as a number of days (with the time as its
// fraction) and show it as a date through the cell's number format.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// Whether a number format shows a date: one of the built-in date formats by
// id, or a custom code with day or year fields. Time-only formats are not dates.
bool is_date_format(int format_id, std::string_view format_code);

// "HH:MM", or "HH:MM:SS" where the format shows seconds, when the format shows
// only a time of day (a built-in time format, or a custom code with hours or
// seconds and no day or year) and `serial` lies within one day; else nothing.
std::optional<std::string> time_of_day_text(double serial, int format_id,
                                            std::string_view format_code);

// "YYYY-MM-DD", or "YYYY-MM-DD HH:MM" when the serial carries a time of day;
// nothing for a serial that is no date (negative, past the year 9999).
// `from_1904`: the workbook counts from 1904, as old Mac workbooks do.
std::optional<std::string> serial_date_text(double serial, bool from_1904);

}  // namespace kestrova::sidecar
