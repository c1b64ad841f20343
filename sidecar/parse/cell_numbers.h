#pragma once
// A spreadsheet number as its cell shows it, so that it is found when searched
// as displayed: a date where the cell's format shows a date, a time or a
// duration where it shows one, a percentage, fixed digits ("000042"), else the
// shortest decimal that reads back to the same double (a file stores
// 0.8390764 as 0.83907639999999994).
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// A cell's number format: its id (built-in ones are known by it) and its code.
struct NumberFormat {
  int id = 0;
  std::string code;
};

// "0.1", "42407", "1e+21": the shortest form that reads back to `value`, in
// plain decimals from 0.00001 up to 10^15, with an exponent outside them.
std::string shortest_number_text(double value);

// `value` as a date ("YYYY-MM-DD", with " HH:MM" for a time of day) when the
// format shows dates and the value is one, as a time ("10:30", "27:30" for an
// elapsed one) when it shows only that (spreadsheet_dates.h), as a percentage
// with the format's decimals ("12.50%"), as a whole number padded with zeros
// to the digits of a format of zeros alone (30 at most), else in its shortest
// form; a code longer than 1 KiB, which no spreadsheet writes, as General.
// `from_1904`: the workbook's date count.
std::string number_as_shown(double value, const NumberFormat& format, bool from_1904);

}  // namespace kestrova::sidecar
