#pragma once
// The text of an Excel workbook (xlsx): every sheet in workbook order, its
// name on a line, then one line per row with the cells' values apart by tabs.
// Shared and inline strings read as text; numbers as their cells show them
// (cell_numbers.h): dates, percentages, else the shortest form of the stored
// double; formulas by the result the file keeps; the sheet's cell comments
// after its rows. A legacy xls given as xlsx is read as an xls.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Metadata: the core properties (format "xlsx") and "sheets", the sheet names.
// RequestError 422 for a file that is not a readable xlsx package.
ParseResult read_xlsx(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
