#pragma once
// The text of a legacy Excel workbook (xls, the binary format) in the same
// form as an xlsx: every sheet in workbook order, its name on a line, then one
// line per row with the cells' values apart by tabs. FreeXL reads the text
// cells; numbers, booleans and formula results come from our own reading of
// the records (xls_value_cells.h), written as in an xlsx.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Metadata: {"format": "xls", "title", "author", "created", "modified" (null:
// FreeXL does not read them), "sheets"}. RequestError 422 for a file FreeXL cannot read.
ParseResult read_xls(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
