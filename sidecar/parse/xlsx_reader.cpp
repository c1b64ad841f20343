/*
 * Turns an xlsx workbook into text. A legacy compound file is handed to the xls reader instead.
 * Otherwise the workbook part is found through the package relationships, and its sheet list,
 * number formats and shared strings are read whole into one WorkbookCells. Each sheet's rows are
 * then streamed into a single TextBudget, each sheet under its name and followed by its comments.
 * The metadata reports a cut when either the text or the shared strings were cut.
 */
#include "sidecar/parse/xlsx_reader.h"

#include <map>
#include <vector>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/other_formats.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/xls_reader.h"
#include "sidecar/parse/xlsx_cells.h"
#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// Used when the package's root relationships name no officeDocument part.
constexpr const char* kDefaultWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kKind = "xlsx";
// The text shows at most a budget of shared strings; four times that leaves
// room for the strings of rows and sheets it never reaches.
constexpr size_t kSharedStringsPerTextByte = 4;

struct Sheet {
  std::string name;
  std::string part;
};

// A rich string: its runs' text, without the phonetic guides (rPh).
std::string rich_text(const xmlNode* node) {
  // A plain string keeps its text in one t child, a rich one in runs r each with its own t; rPh
  // elements are never visited, so phonetic text is skipped, and a run without t adds nothing.
  std::string text;
  if (const xmlNode* plain = child_element(node, "t")) text += text_content(plain);
  for (const xmlNode* run : child_elements(node, "r"))
    text += text_content(child_element(run, "t"));
  return text;
}

// For each cell style, its number format.
std::vector<NumberFormat> read_number_formats(const ZipPackage& package,
                                              const std::string& workbook) {
  std::vector<NumberFormat> formats;
  // No styles relationship, or a named part the package lacks, leaves the list empty.
  const auto part = related_part(package, workbook, "/styles");
  const auto bytes = part ? package.read(*part) : std::nullopt;
  if (!bytes) return formats;
  const XmlTree tree(*bytes, kKind);
  std::map<int, std::string> codes;
  // Custom format codes by id; a missing or garbled id is filed under -1, and a repeated id keeps
  // the last code.
  for (const xmlNode* format : child_elements(child_element(tree.root(), "numFmts"), "numFmt"))
    codes[number_or(attribute(format, "numFmtId"), -1)] = attribute(format, "formatCode");
  for (const xmlNode* style : child_elements(child_element(tree.root(), "cellXfs"), "xf")) {
    // A style with no numFmtId counts as 0; ids with no numFmt entry (the built-in ones) keep an
    // empty code and only their id.
    const int id = number_or(attribute(style, "numFmtId"), 0);
    const auto code = codes.find(id);
    // Pushed in xf order, so a cell's style index s is its position in `formats`.
    formats.push_back({id, code == codes.end() ? "" : code->second});
  }
  return formats;
}

struct SheetList {
  std::vector<Sheet> sheets;
  bool from_1904 = false;  // the workbook's date count
};

SheetList read_sheets(const ZipPackage& package, const std::string& workbook) {
  // Relationship ids to part paths; a repeated id keeps the last part.
  std::map<std::string, std::string> parts_by_id;
  for (const auto& relationship : read_relationships(package, workbook))
    parts_by_id[relationship.id] = relationship.part;
  // A workbook part the package lacks is a 422 here, through read_required.
  const XmlTree tree(package.read_required(workbook), kKind);
  if (!is_element(tree.root(), "workbook")) throw RequestError(422, "the xlsx file cannot be read");
  SheetList list;
  for (const xmlNode* sheet : child_elements(child_element(tree.root(), "sheets"), "sheet")) {
    // Matched by local name, so the namespaced r:id is found; a sheet whose id names no
    // relationship is dropped from the text and from the sheet names alike.
    const auto part = parts_by_id.find(attribute(sheet, "id"));
    if (part != parts_by_id.end()) list.sheets.push_back({attribute(sheet, "name"), part->second});
  }
  const std::string date1904 = attribute(child_element(tree.root(), "workbookPr"), "date1904");
  // Only "1" or "true" select the 1904 date count; anything else, absent included, keeps the 1900
  // one.
  list.from_1904 = date1904 == "1" || date1904 == "true";
  return list;
}

// The sheet's cell comments, one line each after its rows: "B2: text".
std::string comment_lines(const ZipPackage& package, const Sheet& sheet) {
  std::string lines;
  // Every comments part related to the sheet; one the package lacks is skipped.
  for (const auto& part : related_parts(package, sheet.part, "/comments")) {
    const auto bytes = package.read(part);
    if (!bytes) continue;
    const XmlTree tree(*bytes, kKind);
    for (const xmlNode* comment :
         child_elements(child_element(tree.root(), "commentList"), "comment")) {
      const std::string text = rich_text(child_element(comment, "text"));
      // Each line starts with a line feed so it follows the rows; ref "B2" and text "ok" add
      // "\nB2: ok". Comments with no text are left out.
      if (!text.empty()) lines += "\n" + attribute(comment, "ref") + ": " + text;
    }
  }
  return lines;
}

}  // namespace

ParseResult read_xlsx(const std::filesystem::path& file, size_t text_budget) {
  // Files named .xls come here too: the legacy format is known by its
  // container, and so is a workbook encrypted with a password.
  if (is_compound_file(file)) {
    // An encrypted xlsx is also a compound file, so it is refused here before the xls reader could
    // take it.
    refuse_encrypted_package(file, kKind);
    return read_xls(file, text_budget);
  }
  // Files of another kind (CSV, text, PDF...) are refused with 415 before the ZIP is opened.
  refuse_other_format(file);
  const ZipPackage package(file, std::string(kKind));
  // The empty source means the package's root relationships.
  const std::string workbook =
      related_part(package, "", "/officeDocument").value_or(kDefaultWorkbookPart);
  // Excel's binary workbook is the same package around records instead of XML.
  if (workbook.ends_with(".bin")) refuse_unread_format("an Excel binary workbook (xlsb)");
  const SheetList list = read_sheets(package, workbook);
  // The shared strings stay empty until read below, so a workbook without them still reads its
  // other cells.
  WorkbookCells book{{}, read_number_formats(package, workbook), list.from_1904};
  bool strings_cut = false;
  if (const auto part = related_part(package, workbook, "/sharedStrings")) {
    SharedStrings shared =
        read_shared_strings(package, *part, kSharedStringsPerTextByte * text_budget);
    book.strings = std::move(shared.strings);
    strings_cut = shared.cut;
  }
  TextBudget text(text_budget);
  size_t rows = 0;
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& sheet : list.sheets) {
    names.push_back(sheet.name);
    // Sheets after the first start after a blank line; when the name does not fit, that sheet's
    // rows and comments are skipped but its name stays in `names`.
    if (!text.add((text.empty() ? "" : "\n\n") + sheet.name)) continue;
    // Rows are summed over all sheets, for rows_kept.
    rows += add_sheet_rows(package, sheet.part, book, text);
    // Comments are added as far as the budget allows; their result is not checked.
    text.add(comment_lines(package, sheet));
  }
  ParseResult result{text.take(), package_properties(package, kKind)};
  result.metadata["sheets"] = names;
  result.metadata["truncated"] = text.cut() || strings_cut;
  // rows_kept and text_budget_bytes appear only when something was cut.
  if (text.cut() || strings_cut) {
    result.metadata["rows_kept"] = rows;
    result.metadata["text_budget_bytes"] = text_budget;
  }
  return result;
}

}  // namespace kestrova::sidecar
