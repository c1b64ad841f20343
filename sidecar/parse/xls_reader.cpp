#include "sidecar/parse/xls_reader.h"

#include <string>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/xls_cells.h"
#include "sidecar/parse/xls_workbook.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// More than nearly any workbook holds; a larger stream keeps its beginning.
constexpr size_t kMaxWorkbookStreamBytes = size_t{64} << 20;
// The text shows at most a budget of shared strings; four times that leaves
// room for the strings of rows and sheets it never reaches.
constexpr size_t kSharedStringsPerTextByte = 4;

struct WorkbookStream {
  std::string bytes;
  bool cut = false;  // longer than the bound
};

// "Workbook" from Excel 97 on, "Book" before (a file saved for both holds
// both); writers other than Excel spell them in any case.
WorkbookStream workbook_stream(const std::filesystem::path& file) {
  const GsfRef<GsfInfile> root = open_compound_file(file, "xls");
  for (const char* name : {"Workbook", "Book"}) {
    const auto found = child_name_in_any_case(root.get(), name);
    if (!found) continue;
    WorkbookStream stream{compound_stream_head(root.get(), *found, kMaxWorkbookStreamBytes + 1)};
    stream.cut = stream.bytes.size() > kMaxWorkbookStreamBytes;
    if (stream.cut) stream.bytes.resize(kMaxWorkbookStreamBytes);
    return stream;
  }
  throw RequestError(422, "the xls file cannot be read");
}

}  // namespace

ParseResult read_xls(const std::filesystem::path& file, size_t text_budget) {
  const WorkbookStream stream = workbook_stream(file);
  const XlsWorkbook book = read_xls_workbook(stream.bytes, kSharedStringsPerTextByte * text_budget);
  TextBudget text(text_budget);
  TextBudget reads(stream.bytes.size());
  size_t rows = 0;
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& sheet : book.sheets) {
    names.push_back(sheet.name);
    if (!text.add((text.empty() ? "" : "\n\n") + sheet.name)) continue;
    rows += add_xls_sheet_rows(stream.bytes, book, sheet, text, reads);
  }
  const bool truncated = text.cut() || book.cut || stream.cut;
  ParseResult result{text.take(),
                     {{"format", "xls"},
                      {"title", nullptr},
                      {"author", nullptr},
                      {"created", nullptr},
                      {"modified", nullptr},
                      {"sheets", names},
                      {"truncated", truncated}}};
  if (truncated) {
    result.metadata["rows_kept"] = rows;
    result.metadata["text_budget_bytes"] = text_budget;
  }
  return result;
}

}  // namespace kestrova::sidecar
