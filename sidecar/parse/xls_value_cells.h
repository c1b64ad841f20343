#pragma once
// The cells of a legacy Excel workbook that hold a value rather than text,
// read from the BIFF records of its Workbook stream: numbers, booleans, error
// values, and the last result a formula cell keeps beside its formula (a
// number, a boolean, an error, or text in the STRING record that follows).
// Each is written as its cell shows it (see cell_numbers.h).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::sidecar {

// Row and column, from 0.
using CellPosition = std::pair<uint32_t, uint16_t>;
using SheetValues = std::map<CellPosition, std::string>;

// One entry per sheet, in the order the workbook lists its sheets ("TRUE",
// "#DIV/0!", "0.1", "2016-02-07", "12.50%", "Paris"). A formula whose result is
// empty text gives no cell. RequestError 422 when the file is no compound file
// or has no workbook stream; damaged records end their sheet's reading.
std::vector<SheetValues> read_xls_value_cells(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
