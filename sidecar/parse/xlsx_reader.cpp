#include "sidecar/parse/xlsx_reader.h"

#include <charconv>
#include <map>
#include <vector>

#include "sidecar/parse/package_parts.h"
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

std::vector<Sheet> read_sheets(const ZipPackage& package, const std::string& workbook) {
  std::map<std::string, std::string> parts_by_id;
  for (const auto& relationship : read_relationships(package, workbook))
    parts_by_id[relationship.id] = relationship.part;
  const XmlTree tree(package.read_required(workbook), kKind);
  if (!is_element(tree.root(), "workbook")) throw RequestError(422, "the xlsx file cannot be read");
  std::vector<Sheet> sheets;
  for (const xmlNode* sheet : child_elements(child_element(tree.root(), "sheets"), "sheet")) {
    const auto part = parts_by_id.find(attribute(sheet, "id"));
    if (part != parts_by_id.end()) sheets.push_back({attribute(sheet, "name"), part->second});
  }
  return sheets;
}

std::string shared_string(const std::vector<std::string>& strings, const std::string& index) {
  size_t at = 0;
  const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), at);
  if (error != std::errc() || end != index.data() + index.size() || at >= strings.size()) return "";
  return strings[at];
}

std::string cell_value(const xmlNode* cell, const std::vector<std::string>& strings) {
  const std::string type = attribute(cell, "t");
  const std::string value = text_content(child_element(cell, "v"));
  if (type == "s") return shared_string(strings, value);
  if (type == "inlineStr") return rich_text(child_element(cell, "is"));
  if (type == "b") return value == "1" ? "TRUE" : value.empty() ? "" : "FALSE";
  return value;
}

std::string sheet_text(const ZipPackage& package, const Sheet& sheet,
                       const std::vector<std::string>& strings) {
  std::string text = sheet.name;
  const auto bytes = package.read(sheet.part);
  if (!bytes) return text;
  const XmlTree tree(*bytes, kKind);
  for (const xmlNode* row : child_elements(child_element(tree.root(), "sheetData"), "row")) {
    std::string line;
    for (const xmlNode* cell : child_elements(row, "c")) {
      const std::string value = cell_value(cell, strings);
      if (value.empty()) continue;
      line += (line.empty() ? "" : "\t") + value;
    }
    if (!line.empty()) text += "\n" + line;
  }
  return text;
}

}  // namespace

ParseResult read_xlsx(const std::filesystem::path& file) {
  const ZipPackage package(file, std::string(kKind));
  const std::string workbook =
      related_part(package, "", "/officeDocument").value_or(kDefaultWorkbookPart);
  const std::vector<Sheet> sheets = read_sheets(package, workbook);
  const std::vector<std::string> strings = read_shared_strings(package, workbook);
  ParseResult result{"", package_properties(package, kKind)};
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& sheet : sheets) {
    result.text += (result.text.empty() ? "" : "\n\n") + sheet_text(package, sheet, strings);
    names.push_back(sheet.name);
  }
  result.metadata["sheets"] = names;
  return result;
}

}  // namespace kestrova::sidecar
