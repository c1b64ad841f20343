#pragma once
// The text of an Excel workbook (xlsx): every sheet in workbook order, its
// name on a line, then its rows as xlsx_cells.h writes them, then the sheet's
// cell comments. Sheets are read as they unpack, so a workbook of hundreds of
// thousands of rows costs little memory; past the text budget, the rows that
// fit are kept and the metadata says the text was cut. A legacy xls given as
// xlsx is read as an xls.
#include <cstddef>
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Far more than a person reads, and still a text the page can store, search
// and send on in one request.
inline constexpr size_t kWorkbookTextBudget = size_t{16} << 20;

// Metadata: the core properties (format "xlsx"), "sheets" (the sheet names,
// all of them) and "truncated"; when true, also "rows_kept" (the rows in the
// text) and "text_budget_bytes". RequestError 415 naming the format of a
// binary workbook (xlsb) or of a file of another kind (CSV, text, PDF...);
// 422 for a file that is not a readable xlsx package, or one protected by a password.
ParseResult read_xlsx(const std::filesystem::path& file, size_t text_budget = kWorkbookTextBudget);

}  // namespace kestrova::sidecar
