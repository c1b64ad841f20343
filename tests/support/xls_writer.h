#pragma once
// A tiny legacy Excel workbook (BIFF8 records in a compound file), written
// record by record, for the reader of .xls files to be tested on: strings in
// a shared table, numbers, and numbers shown as dates.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::testing {

struct XlsCell {
  uint16_t row;
  uint16_t column;
  std::variant<std::string, double> value;
  bool date = false;  // the number carries the built-in date format (m/d/yy)
};

struct XlsSheet {
  std::string name;  // ASCII
  std::vector<XlsCell> cells;
};

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets);

}  // namespace kestrova::testing
