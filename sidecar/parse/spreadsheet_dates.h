#pragma once
// Spreadsheets store a date as a number of days (with the time as its
// fraction) and show it as a date through the cell's number format.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// The fields of a number format code, lower-cased, without its literal parts
// (quoted text, escaped characters) and bracketed ones (colours, locales,
// conditions, elapsed-time units).
std::string format_fields(std::string_view code);

// Whether a number format shows a date: one of the built-in date formats by
// id, or a custom code with day or year fields. Time-only formats are not dates.
bool is_date_format(int format_id, std::string_view format_code);

// The time a format that shows no date (a built-in time format, or a custom
// code with hours or seconds and no day or year) shows for a non-negative
// `serial`: an elapsed time ("[h]:mm", "[mm]:ss") counts every hour or minute
// of it ("27:30" for 1.1458333); a clock time shows the time of day of its
// fraction ("01:00" for 23459.0416667), "HH:MM", or "HH:MM:SS" where the
// format shows seconds. Nothing for other formats and serials.
std::optional<std::string> time_text(double serial, int format_id, std::string_view format_code);

// "YYYY-MM-DD", or "YYYY-MM-DD HH:MM" when the serial carries a time of day;
// nothing for a serial that is no date (negative, past the year 9999).
// `from_1904`: the workbook counts from 1904, as old Mac workbooks do.
std::optional<std::string> serial_date_text(double serial, bool from_1904);

}  // namespace kestrova::sidecar
