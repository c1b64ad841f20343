#include "sidecar/parse/xlsx_reader.h"

#include <charconv>
#include <map>
#include <vector>

#include "sidecar/parse/cell_numbers.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/xls_reader.h"
#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr const char* kDefaultWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kKind = "xlsx";

struct Sheet {
  std::string name;
  std::string part;
};

// What the cells of every sheet are read with.
struct Workbook {
  std::vector<std::string> strings;
  std::vector<NumberFormat> formats;  // by cell style index
  bool from_1904 = false;
};

int number_or(const std::string& text, int fallback) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// A rich string: its runs' text, without the phonetic guides (rPh).
std::string rich_text(const xmlNode* node) {
  std::string text;
  if (const xmlNode* plain = child_element(node, "t")) text += text_content(plain);
  for (const xmlNode* run : child_elements(node, "r"))
    text += text_content(child_element(run, "t"));
  return text;
}

std::vector<std::string> read_shared_strings(const ZipPackage& package,
                                             const std::string& workbook) {
  std::vector<std::string> strings;
  const auto part = related_part(package, workbook, "/sharedStrings");
  if (!part) return strings;
  const XmlTree tree(package.read_required(*part), kKind);
  for (const xmlNode* item : child_elements(tree.root(), "si")) strings.push_back(rich_text(item));
  return strings;
}

// For each cell style, its number format.
std::vector<NumberFormat> read_number_formats(const ZipPackage& package,
                                              const std::string& workbook) {
  std::vector<NumberFormat> formats;
  const auto part = related_part(package, workbook, "/styles");
  const auto bytes = part ? package.read(*part) : std::nullopt;
  if (!bytes) return formats;
  const XmlTree tree(*bytes, kKind);
  std::map<int, std::string> codes;
  for (const xmlNode* format : child_elements(child_element(tree.root(), "numFmts"), "numFmt"))
    codes[number_or(attribute(format, "numFmtId"), -1)] = attribute(format, "formatCode");
  for (const xmlNode* style : child_elements(child_element(tree.root(), "cellXfs"), "xf")) {
    const int id = number_or(attribute(style, "numFmtId"), 0);
    const auto code = codes.find(id);
    formats.push_back({id, code == codes.end() ? "" : code->second});
  }
  return formats;
}

struct SheetList {
  std::vector<Sheet> sheets;
  bool from_1904 = false;  // the workbook's date count
};

SheetList read_sheets(const ZipPackage& package, const std::string& workbook) {
  std::map<std::string, std::string> parts_by_id;
  for (const auto& relationship : read_relationships(package, workbook))
    parts_by_id[relationship.id] = relationship.part;
  const XmlTree tree(package.read_required(workbook), kKind);
  if (!is_element(tree.root(), "workbook")) throw RequestError(422, "the xlsx file cannot be read");
  SheetList list;
  for (const xmlNode* sheet : child_elements(child_element(tree.root(), "sheets"), "sheet")) {
    const auto part = parts_by_id.find(attribute(sheet, "id"));
    if (part != parts_by_id.end()) list.sheets.push_back({attribute(sheet, "name"), part->second});
  }
  const std::string date1904 = attribute(child_element(tree.root(), "workbookPr"), "date1904");
  list.from_1904 = date1904 == "1" || date1904 == "true";
  return list;
}

std::string shared_string(const std::vector<std::string>& strings, const std::string& index) {
  size_t at = 0;
  const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), at);
  if (error != std::errc() || end != index.data() + index.size() || at >= strings.size()) return "";
  return strings[at];
}

NumberFormat cell_format(const xmlNode* cell, const Workbook& book) {
  const int style = number_or(attribute(cell, "s"), 0);
  if (style < 0 || static_cast<size_t>(style) >= book.formats.size()) return {};
  return book.formats[static_cast<size_t>(style)];
}

std::string number_value(const xmlNode* cell, const std::string& value, const Workbook& book) {
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return value;
  return number_as_shown(number, cell_format(cell, book), book.from_1904);
}

std::string cell_value(const xmlNode* cell, const Workbook& book) {
  const std::string type = attribute(cell, "t");
  const std::string value = text_content(child_element(cell, "v"));
  if (type == "s") return shared_string(book.strings, value);
  if (type == "inlineStr") return rich_text(child_element(cell, "is"));
  if (type == "b") return value == "1" ? "TRUE" : value.empty() ? "" : "FALSE";
  if (type.empty() || type == "n") return number_value(cell, value, book);
  return value;
}

// The sheet's cell comments, one line each after its rows: "B2: text".
std::string comment_lines(const ZipPackage& package, const Sheet& sheet) {
  std::string lines;
  for (const auto& part : related_parts(package, sheet.part, "/comments")) {
    const auto bytes = package.read(part);
    if (!bytes) continue;
    const XmlTree tree(*bytes, kKind);
    for (const xmlNode* comment :
         child_elements(child_element(tree.root(), "commentList"), "comment")) {
      const std::string text = rich_text(child_element(comment, "text"));
      if (!text.empty()) lines += "\n" + attribute(comment, "ref") + ": " + text;
    }
  }
  return lines;
}

std::string sheet_text(const ZipPackage& package, const Sheet& sheet, const Workbook& book) {
  std::string text = sheet.name;
  const auto bytes = package.read(sheet.part);
  if (!bytes) return text;
  const XmlTree tree(*bytes, kKind);
  for (const xmlNode* row : child_elements(child_element(tree.root(), "sheetData"), "row")) {
    std::string line;
    for (const xmlNode* cell : child_elements(row, "c")) {
      const std::string value = cell_value(cell, book);
      if (value.empty()) continue;
      line += (line.empty() ? "" : "\t") + value;
    }
    if (!line.empty()) text += "\n" + line;
  }
  return text + comment_lines(package, sheet);
}

}  // namespace

ParseResult read_xlsx(const std::filesystem::path& file) {
  // Files named .xls come here too: the legacy format is known by its container.
  if (is_compound_file(file)) return read_xls(file);
  const ZipPackage package(file, std::string(kKind));
  const std::string workbook =
      related_part(package, "", "/officeDocument").value_or(kDefaultWorkbookPart);
  const SheetList list = read_sheets(package, workbook);
  const Workbook book{read_shared_strings(package, workbook),
                      read_number_formats(package, workbook), list.from_1904};
  ParseResult result{"", package_properties(package, kKind)};
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& sheet : list.sheets) {
    result.text += (result.text.empty() ? "" : "\n\n") + sheet_text(package, sheet, book);
    names.push_back(sheet.name);
  }
  result.metadata["sheets"] = names;
  return result;
}

}  // namespace kestrova::sidecar
