#pragma once
// The cells of a legacy Excel worksheet, read from its BIFF records and written
// as an xlsx's are (xlsx_cells.h): one line per row, in the order of rows and
// columns, with the cells' values apart by tabs. Text comes from the cell's
// own record (LABEL, RSTRING), the shared strings (LABELSST) or the STRING
// record after a formula; numbers show as their cells do (cell_numbers.h);
// booleans and error values as Excel names them.
#include <cstddef>
#include <string_view>

#include "sidecar/parse/text_budget.h"
#include "sidecar/parse/xls_workbook.h"

namespace kestrova::sidecar {

// Adds the rows of `sheet` that hold a value to `text`, each after a line
// feed, until a row no longer fits; answers how many were added. The cells
// are held until they are sorted, while their text fits what `text` has left
// and what they hold stays within eight times that; a row is never added in
// part. Every record read is counted against `reads`, which the sheets of one
// stream share, so that sheets listed over and over at the same records are
// not read past the stream's size: past it, `text` is marked cut. A sheet
// that does not start with a BOF record adds nothing.
size_t add_xls_sheet_rows(std::string_view stream, const XlsWorkbook& book,
                          const XlsSheetEntry& sheet, TextBudget& text, TextBudget& reads);

}  // namespace kestrova::sidecar
