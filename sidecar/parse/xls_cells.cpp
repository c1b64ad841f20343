#include "sidecar/parse/xls_cells.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "sidecar/parse/little_endian.h"

namespace kestrova::sidecar {

namespace {

// A cell's row, column and style come first in its record.
constexpr size_t kCellHead = 6;
// The cells of a sheet are held, until sorted, while their text still fits,
// and up to this many times that text: a cell of one character holds 13 bytes
// (its entry and its text) and adds 2 (with its tab).
constexpr size_t kCellBytesPerTextByte = 8;

double f64(std::string_view data, size_t at) {
  const uint64_t bits = little_endian(data, at, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// An RK value: a double's high 30 bits or a 30-bit integer, perhaps in hundredths.
double rk_number(uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return rk & 1 ? value / 100 : value;
}

std::string error_text(uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return "#ERR!";
  }
}

// The cells of one sheet as their records go by, each text kept in one
// string for all, then written row by row.
class SheetCells {
 public:
  SheetCells(const XlsWorkbook& book, size_t text_left) : book_(book), text_left_(text_left) {}

  // False once the cells are past their bound.
  bool take(const XlsRecord& record) {
    const std::string_view data = record.data;
    if (record.type == biff::kString && pending_string_) {
      put(*pending_string_, XlsRecordReader(record).string(2, book_.strings));
      pending_string_.reset();
    }
    if (data.size() < kCellHead) return !cut_row_.has_value();
    const uint32_t cell = position(little_endian(data, 0, 2), little_endian(data, 2, 2));
    const auto xf = static_cast<uint16_t>(little_endian(data, 4, 2));
    if (record.type == biff::kLabel || record.type == biff::kRichString)
      put(cell, XlsRecordReader(record, kCellHead).string(2, book_.strings));
    if (record.type == biff::kLabelSst) put(cell, shared_string(little_endian(data, kCellHead, 4)));
    if (record.type == biff::kNumber) number(cell, xf, f64(data, kCellHead));
    if (record.type == biff::kRk) number(cell, xf, rk_number(little_endian(data, kCellHead, 4)));
    if (record.type == biff::kMulRk) mul_rk(data);
    if (record.type == biff::kBoolErr && data.size() >= 8)
      put(cell, data[7] ? error_text(static_cast<uint8_t>(data[6])) : data[6] ? "TRUE" : "FALSE");
    if (record.type == biff::kFormula && data.size() >= 14) formula(cell, xf, data);
    return !cut_row_.has_value();
  }

  // A later record of a cell replaces an earlier one, as when a workbook is read.
  size_t add_rows(TextBudget& text) {
    std::stable_sort(cells_.begin(), cells_.end(),
                     [](const Cell& a, const Cell& b) { return a.position < b.position; });
    size_t rows = 0;
    std::string line;
    uint32_t line_row = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
      const Cell& cell = cells_[i];
      if (cut_row_ && row(cell.position) >= *cut_row_) break;  // a row is never written in part
      if (i + 1 < cells_.size() && cells_[i + 1].position == cell.position) continue;
      if (!line.empty() && row(cell.position) != line_row) {
        if (!text.add("\n" + line)) return rows;
        ++rows;
        line.clear();
      }
      line_row = row(cell.position);
      if (!line.empty()) line += '\t';
      line += std::string_view(texts_).substr(cell.start, cell.size);
      if (!text.fits(1 + line.size())) {
        text.mark_cut();
        return rows;
      }
    }
    return rows + (!line.empty() && text.add("\n" + line));
  }

 private:
  struct Cell {
    uint32_t position;  // row, then column
    uint32_t start;     // of its text in texts_
    uint32_t size;
  };

  static uint32_t position(uint64_t row, uint64_t column) {
    return static_cast<uint32_t>(row << 16 | (column & 0xFFFF));
  }
  static uint32_t row(uint32_t position) { return position >> 16; }

  std::string_view shared_string(uint64_t index) const {
    return index < book_.shared_strings.size() ? book_.shared_strings[index] : std::string_view();
  }

  void mul_rk(std::string_view data) {
    const uint64_t row = little_endian(data, 0, 2);
    uint64_t column = little_endian(data, 2, 2);
    // Each cell's style and RK value, then the last column.
    for (size_t at = 4; at + 6 + 2 <= data.size(); at += 6, ++column)
      number(position(row, column), static_cast<uint16_t>(little_endian(data, at, 2)),
             rk_number(static_cast<uint32_t>(little_endian(data, at + 2, 4))));
  }

  // The last result: a number, or a marked kind in its first byte when its
  // last two bytes are 0xFFFF.
  void formula(uint32_t cell, uint16_t xf, std::string_view data) {
    if (little_endian(data, 12, 2) != 0xFFFF) return number(cell, xf, f64(data, kCellHead));
    switch (data[6]) {
      case 0:
        pending_string_ = cell;  // in the STRING record that follows
        break;
      case 1:
        put(cell, data[8] ? "TRUE" : "FALSE");
        break;
      case 2:
        put(cell, error_text(static_cast<uint8_t>(data[8])));
        break;
      default:
        break;  // empty text
    }
  }

  void number(uint32_t cell, uint16_t xf, double value) {
    put(cell, number_as_shown(value, book_.format(xf), book_.from_1904));
  }

  void put(uint32_t cell, std::string_view text) {
    if (text.empty() || cut_row_) return;
    text_bytes_ += text.size() + 1;  // with its tab or line feed
    held_bytes_ += text.size() + sizeof(Cell);
    if (text_bytes_ > text_left_ || held_bytes_ > kCellBytesPerTextByte * text_left_) {
      cut_row_ = row(cell);
      return;
    }
    cells_.push_back(
        {cell, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size())});
    texts_ += text;
  }

  const XlsWorkbook& book_;
  size_t text_left_;
  size_t text_bytes_ = 0;
  size_t held_bytes_ = 0;
  std::optional<uint32_t> cut_row_;  // the row of the first cell past the bounds
  std::vector<Cell> cells_;
  std::string texts_;
  std::optional<uint32_t> pending_string_;
};

}  // namespace

size_t add_xls_sheet_rows(std::string_view stream, const XlsWorkbook& book,
                          const XlsSheetEntry& sheet, TextBudget& text, TextBudget& reads) {
  XlsRecords records(stream, sheet.offset);
  const auto bof = records.next();
  if (!bof || bof->type != biff::kBof) return 0;
  SheetCells cells(book, text.left());
  bool stopped = false;
  int depth = 1;  // charts inside a sheet are streams of their own, BOF to EOF
  while (const auto record = records.next()) {
    if (!reads.count(record->stream_bytes()) || !(depth > 1 || cells.take(*record))) {
      stopped = true;
      break;
    }
    if (record->type == biff::kBof) ++depth;
    if (record->type == biff::kEof && --depth == 0) break;
  }
  const size_t rows = cells.add_rows(text);
  if (stopped) text.mark_cut();
  return rows;
}

}  // namespace kestrova::sidecar
