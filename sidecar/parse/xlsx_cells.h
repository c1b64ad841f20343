#pragma once
// The cells of an Excel workbook (xlsx) read as their parts unpack, never
// holding a whole sheet: the shared strings, then each sheet's rows, one line
// per row with the cells' values apart by tabs. Shared and inline strings
// read as text; numbers as their cells show them (cell_numbers.h); formulas
// by the result the file keeps.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/cell_numbers.h"
#include "sidecar/parse/text_budget.h"
#include "sidecar/parse/zip_package.h"

namespace kestrova::sidecar {

// What the cells of every sheet are read with.
struct WorkbookCells {
  std::vector<std::string> strings;   // the shared strings, by index
  std::vector<NumberFormat> formats;  // by cell style index
  bool from_1904 = false;             // the workbook's date count
};

struct SharedStrings {
  std::vector<std::string> strings;
  bool cut = false;  // the strings past `max_bytes`, or past the package's budget, are missing
};

// The shared strings of `part`, their runs' text without phonetic guides,
// kept until they hold `max_bytes`, each counted with the object it needs.
// None when the package lacks the part, as packages that name a table they
// never wrote are read by every other reader.
// RequestError 422 when the part is not XML.
SharedStrings read_shared_strings(const ZipPackage& package, const std::string& part,
                                  size_t max_bytes);

// Adds the sheet's rows that hold a value to `text`, each after a line feed,
// until a row no longer fits (a row or a cell is never held past that);
// answers how many were added. A sheet part the package lacks adds none.
// RequestError 422 when the part is not XML.
size_t add_sheet_rows(const ZipPackage& package, const std::string& part, const WorkbookCells& book,
                      TextBudget& text);

}  // namespace kestrova::sidecar
