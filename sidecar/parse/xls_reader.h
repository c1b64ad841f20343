#pragma once
// The text of a legacy Excel workbook (xls, the binary format of Excel 5 to
// 2003) in the same form as an xlsx: every worksheet in workbook order, its
// name on a line, then one line per row with the cells' values apart by tabs
// (xls_cells.h). Past the text budget, the rows that fit are kept and the
// metadata says the text was cut.
#include <cstddef>
#include <filesystem>

#include "sidecar/parse/parse_result.h"
#include "sidecar/parse/xlsx_reader.h"

namespace kestrova::sidecar {

// Metadata: {"format": "xls", "title", "author", "created", "modified" (null:
// not read), "sheets", "truncated"}, with "rows_kept" and "text_budget_bytes"
// when truncated. RequestError 422 for a file that holds no workbook stream
// of Excel 5 or later, or one protected by a password.
ParseResult read_xls(const std::filesystem::path& file, size_t text_budget = kWorkbookTextBudget);

}  // namespace kestrova::sidecar
