#include "sidecar/parse/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "sidecar/parse/cell_numbers.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/parse/xls_value_cells.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// FreeXL holds every cell of a sheet in memory; a larger file is no real
// workbook of documents.
constexpr std::uintmax_t kMaxFileBytes = 64 << 20;

struct Closer {
  void operator()(const void* handle) const { freexl_close(handle); }
};

[[noreturn]] void unreadable() { throw RequestError(422, "the xls file cannot be read"); }

// A cell as FreeXL reads it: the text cells, and the values of workbooks older
// than the records our own reading knows (xls_value_cells.h). Dates and times
// come as text; a time of day is kept to the minute, as in an xlsx.
std::string cell_text(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return shortest_number_text(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
      return utf8_or_windows_1252(cell.value.text_value ? cell.value.text_value : "");
    case FREEXL_CELL_DATETIME: {
      std::string text = cell.value.text_value ? cell.value.text_value : "";
      if (text.size() > 16 && text.ends_with(":00")) text.resize(16);
      return text;
    }
    default:
      return "";
  }
}

std::string sheet_rows(const void* book, const SheetValues& values) {
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(book, &rows, &columns) != FREEXL_OK) unreadable();
  for (const auto& [position, text] : values) {
    rows = std::max(rows, position.first + 1);
    columns = std::max<unsigned short>(columns, position.second + 1);
  }
  std::string text;
  for (unsigned int row = 0; row < rows; ++row) {
    std::string line;
    for (unsigned short column = 0; column < columns; ++column) {
      const auto value = values.find({row, column});
      FreeXL_CellValue cell;
      const std::string shown = value != values.end() ? value->second
                                : freexl_get_cell_value(book, row, column, &cell) == FREEXL_OK
                                    ? cell_text(cell)
                                    : "";
      if (!shown.empty()) line += (line.empty() ? "" : "\t") + shown;
    }
    if (!line.empty()) text += "\n" + line;
  }
  return text;
}

}  // namespace

ParseResult read_xls(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) unreadable();
  if (size > kMaxFileBytes) throw RequestError(422, "the xls file is larger than 64 MB");
  const void* handle = nullptr;
  const int opened = freexl_open(file.c_str(), &handle);
  const std::unique_ptr<const void, Closer> book(handle);
  if (opened != FREEXL_OK || !handle) unreadable();
  unsigned int sheet_count = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheet_count) != FREEXL_OK) unreadable();
  const std::vector<SheetValues> values = read_xls_value_cells(file);
  ParseResult result;
  result.metadata = {{"format", "xls"},     {"title", nullptr},
                     {"author", nullptr},   {"created", nullptr},
                     {"modified", nullptr}, {"sheets", nlohmann::ordered_json::array()}};
  for (unsigned short i = 0; i < sheet_count; ++i) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, i, &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, i) != FREEXL_OK)
      unreadable();
    const std::string sheet = utf8_or_windows_1252(name ? name : "");
    result.text += (result.text.empty() ? "" : "\n\n") + sheet +
                   sheet_rows(handle, i < values.size() ? values[i] : SheetValues());
    result.metadata["sheets"].push_back(sheet);
  }
  return result;
}

}  // namespace kestrova::sidecar
