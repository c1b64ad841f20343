#pragma once
// A tiny legacy Excel workbook (BIFF8 or BIFF5 records in a compound file),
// written record by record, for the reader of .xls files to be tested on:
// strings in a shared table, in the cell's own record or in a rich one,
// numbers in a built-in or custom number format, booleans, error values, and
// formulas with their last result.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::testing {

struct XlsError {
  uint8_t code;  // 0x07 #DIV/0!, 0x2A #N/A...
};

// The record a text cell is stored in.
enum class XlsTextRecord {
  kShared,  // LABELSST, the text in the shared strings (BIFF8 only)
  kLabel,   // LABEL, the text in the cell's record
  kRich,    // RSTRING, the text and its font runs
};

struct XlsCell {
  uint16_t row;
  uint16_t column;
  std::variant<std::string, double, bool, XlsError> value;
  uint16_t format = 0;           // built-in number format: 14 a date (m/d/yy), 10 "0.00%"
  bool formula = false;          // `value` is the last result of a formula (=1+1 in the file)
  std::string format_code = "";  // with a `format` from 164 up, that custom format ("000000")
  XlsTextRecord text_record = XlsTextRecord::kShared;
};

struct XlsSheet {
  std::string name;
  std::vector<XlsCell> cells;
};

struct XlsOptions {
  std::string stream_name = "Workbook";
  // An Excel 5 workbook: its strings, sheet names included, written as given,
  // as bytes of `code_page`, and its text cells in LABEL or RSTRING records.
  bool biff5 = false;
  uint16_t code_page = 1252;
  // Encrypted with a password: a FILEPASS record after the first BOF (the
  // records themselves are left plain).
  bool encrypted = false;
  // The most data a record holds; the shared strings and a formula's text
  // result go on in CONTINUE records past it, a string cut there going on
  // with a flags byte of its own: its rest one byte a character when each
  // fits in one, else two.
  size_t record_bytes = 8224;
  // Each sheet listed this many times over, every entry at the same records,
  // as a file built to be read many times over its size lists them.
  size_t sheet_listings = 1;
};

// BIFF8 strings are UTF-8 and sheet cells are written in the order given.
void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets,
               const XlsOptions& options = {});

}  // namespace kestrova::testing
