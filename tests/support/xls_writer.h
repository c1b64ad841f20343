#pragma once
// A tiny legacy Excel workbook (BIFF8 records in a compound file), written
// record by record, for the reader of .xls files to be tested on: strings in
// a shared table, numbers in a built-in or custom number format, booleans,
// error values, and formulas with their last result.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::testing {

struct XlsError {
  uint8_t code;  // 0x07 #DIV/0!, 0x2A #N/A...
};

struct XlsCell {
  uint16_t row;
  uint16_t column;
  std::variant<std::string, double, bool, XlsError> value;
  uint16_t format = 0;           // built-in number format: 14 a date (m/d/yy), 10 "0.00%"
  bool formula = false;          // `value` is the last result of a formula (=1+1 in the file)
  std::string format_code = "";  // with a `format` from 164 up, that custom format ("000000")
};

struct XlsSheet {
  std::string name;  // ASCII
  std::vector<XlsCell> cells;
};

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets);

}  // namespace kestrova::testing
