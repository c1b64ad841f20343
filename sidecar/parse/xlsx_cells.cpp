#include "sidecar/parse/xlsx_cells.h"

#include <charconv>
#include <string_view>

#include "sidecar/parse/xml_stream.h"
#include "sidecar/parse/xml_tree.h"

namespace kestrova::sidecar {

namespace {

constexpr std::string_view kKind = "xlsx";
// What each shared string costs besides its text: a table of empty strings
// is no smaller for holding no text.
constexpr size_t kStringObjectBytes = sizeof(std::string);

// The text of a rich string as its nodes go by: its runs' <t>, without the
// phonetic guides (<rPh>) that only help to sort it.
class RichText {
 public:
  void follow(const XmlStream& xml, std::string& text) {
    if (xml.is_start() && !xml.is_empty_element()) count(xml.name(), 1);
    if (xml.is_end()) count(xml.name(), -1);
    if (xml.is_text() && in_text_ > 0 && in_guide_ == 0) text += xml.text();
  }

 private:
  void count(std::string_view name, int step) {
    if (name == "t") in_text_ += step;
    if (name == "rPh") in_guide_ += step;
  }
  int in_text_ = 0;
  int in_guide_ = 0;
};

std::string shared_string(const std::vector<std::string>& strings, std::string_view index) {
  size_t at = 0;
  const auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), at);
  if (error != std::errc() || end != index.data() + index.size() || at >= strings.size()) return "";
  return strings[at];
}

struct Cell {
  std::string type;   // t: "s" shared, "inlineStr", "b", "n" (or none), "str", "e"
  std::string style;  // s: the cell style index
  std::string value;  // the text of <v>
  std::string inline_text;
};

NumberFormat cell_format(const Cell& cell, const WorkbookCells& book) {
  const int style = number_or(cell.style, 0);
  if (style < 0 || static_cast<size_t>(style) >= book.formats.size()) return {};
  return book.formats[static_cast<size_t>(style)];
}

std::string number_value(const Cell& cell, const WorkbookCells& book) {
  const std::string& value = cell.value;
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return value;
  return number_as_shown(number, cell_format(cell, book), book.from_1904);
}

std::string cell_value(const Cell& cell, const WorkbookCells& book) {
  if (cell.type == "s") return shared_string(book.strings, cell.value);
  if (cell.type == "inlineStr") return cell.inline_text;
  if (cell.type == "b") return cell.value == "1" ? "TRUE" : cell.value.empty() ? "" : "FALSE";
  if (cell.type.empty() || cell.type == "n") return number_value(cell, book);
  return cell.value;
}

// Follows a sheet's nodes, writing each row as its end goes by.
class SheetRows {
 public:
  SheetRows(const WorkbookCells& book, TextBudget& text) : book_(book), text_(text) {}

  size_t read(XmlStream& xml) {
    while (!done_ && xml.next()) {
      if (xml.is_start()) start(xml);
      if (xml.is_end() || xml.is_empty_element()) end(xml.name());
      if (in_inline_) rich_.follow(xml, cell_.inline_text);
      if (xml.is_text() && in_value_) cell_.value += xml.text();
      // A cell no text could hold is never read to its end.
      if (cell_.value.size() + cell_.inline_text.size() > text_.limit()) cut_short();
    }
    if (xml.cut()) text_.mark_cut();
    return rows_;
  }

 private:
  void start(XmlStream& xml) {
    const std::string_view name = xml.name();
    if (name == "row") line_.clear();
    if (name == "c") cell_ = {xml.attribute("t"), xml.attribute("s"), "", ""};
    if (name == "v") in_value_ = true;
    if (name == "is") in_inline_ = true;
  }

  void end(std::string_view name) {
    if (name == "v") in_value_ = false;
    if (name == "is") in_inline_ = false;
    if (name == "c") add_cell();
    if (name == "row") add_row();
    if (name == "sheetData") done_ = true;
  }

  // The row grows only while it still fits the text, so that cells naming
  // one long string over and over never hold more than the text would.
  void add_cell() {
    const std::string value = cell_value(cell_, book_);
    if (value.empty()) return;
    const size_t separator = line_.empty() ? 0 : 1;
    if (!text_.fits(1 + line_.size() + separator + value.size())) return cut_short();
    if (separator) line_ += '\t';
    line_ += value;
  }

  // Ends the sheet at a row that cannot fit, as add_row does.
  void cut_short() {
    text_.mark_cut();
    done_ = true;
  }

  void add_row() {
    if (line_.empty()) return;
    if (!text_.add("\n" + line_))
      done_ = true;
    else
      ++rows_;
  }

  const WorkbookCells& book_;
  TextBudget& text_;
  RichText rich_;
  Cell cell_;
  std::string line_;
  bool in_value_ = false;
  bool in_inline_ = false;
  bool done_ = false;
  size_t rows_ = 0;
};

}  // namespace

SharedStrings read_shared_strings(const ZipPackage& package, const std::string& part,
                                  size_t max_bytes) {
  SharedStrings shared;
  const auto entry = package.open(part);
  if (!entry) return shared;
  XmlStream xml(*entry, kKind);
  RichText rich;
  std::string item;
  size_t kept = 0;
  while (xml.next()) {
    if (xml.is_start() && xml.name() == "si") item.clear();
    rich.follow(xml, item);
    // Counted as the item grows, so that no one item outgrows the budget.
    if (kept + item.size() + kStringObjectBytes > max_bytes) {
      shared.cut = true;
      break;
    }
    if ((xml.is_end() || xml.is_empty_element()) && xml.name() == "si") {
      kept += item.size() + kStringObjectBytes;
      shared.strings.push_back(std::move(item));
      item.clear();
    }
  }
  shared.cut = shared.cut || xml.cut();
  return shared;
}

size_t add_sheet_rows(const ZipPackage& package, const std::string& part, const WorkbookCells& book,
                      TextBudget& text) {
  const auto entry = package.open(part);
  if (!entry) return 0;
  XmlStream xml(*entry, kKind);
  return SheetRows(book, text).read(xml);
}

}  // namespace kestrova::sidecar
