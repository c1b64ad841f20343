#include "sidecar/parse/xls_value_cells.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "sidecar/parse/cell_numbers.h"
#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0,
                   kBoundSheet = 0x0085, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD,
                   kFormula = 0x0006, kString = 0x0207, kBoolErr = 0x0205;
constexpr uint16_t kBiff8 = 0x0600;

struct Record {
  uint16_t type;
  std::string_view data;
};

// The records of a stream from an offset; a record cut short ends them.
class Records {
 public:
  Records(std::string_view stream, size_t offset) : stream_(stream), at_(offset) {}
  std::optional<Record> next() {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return std::nullopt;
    const uint16_t type = u16(stream_, at_), size = u16(stream_, at_ + 2);
    if (stream_.size() - at_ - 4 < size) return std::nullopt;
    const Record record{type, stream_.substr(at_ + 4, size)};
    at_ += 4 + size;
    return record;
  }
  static uint16_t u16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                                 static_cast<unsigned char>(data[at + 1]) << 8);
  }
  static uint32_t u32(std::string_view data, size_t at) {
    return u16(data, at) | static_cast<uint32_t>(u16(data, at + 2)) << 16;
  }

 private:
  std::string_view stream_;
  size_t at_;
};

double f64(std::string_view data, size_t at) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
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

// A BIFF8 string at `at` whose character count comes first in `count_bytes`
// bytes: a flags byte, the run and extension sizes it announces, then the
// characters, one byte each (Latin-1) or two (UTF-16). BIFF5 strings are bytes
// in the workbook's code page, read as Windows-1252.
std::string biff_string(std::string_view data, size_t at, size_t count_bytes, bool biff8) {
  if (data.size() < at + count_bytes) return "";
  const size_t count =
      count_bytes == 1 ? static_cast<unsigned char>(data[at]) : Records::u16(data, at);
  at += count_bytes;
  if (!biff8) return utf8_or_windows_1252(data.substr(at, count));
  if (data.size() < at + 1) return "";
  const auto flags = static_cast<unsigned char>(data[at++]);
  if (flags & 0x08) at += 2;  // rich text runs
  if (flags & 0x04) at += 4;  // extended data
  if (data.size() < at) return "";
  if (flags & 0x01) return utf16le_to_utf8(data.substr(at, 2 * count));
  return text_in_charset(data.substr(at, count), "iso-8859-1");
}

// What the workbook globals say about every sheet's cells.
struct Globals {
  bool biff8 = true;
  bool from_1904 = false;
  std::map<int, std::string> format_codes;  // custom number formats by id
  std::vector<int> xf_formats;              // number format id by cell style index
  std::vector<uint32_t> sheet_offsets;      // where each sheet's records start

  NumberFormat format(uint16_t xf) const {
    if (xf >= xf_formats.size()) return {};
    const int id = xf_formats[xf];
    const auto code = format_codes.find(id);
    return {id, code == format_codes.end() ? "" : code->second};
  }
};

Globals read_globals(std::string_view stream) {
  Globals globals;
  Records records(stream, 0);
  while (const auto record = records.next()) {
    const std::string_view data = record->data;
    if (record->type == kEof) break;
    if (record->type == kBof && data.size() >= 2) globals.biff8 = Records::u16(data, 0) >= kBiff8;
    if (record->type == kDateMode && data.size() >= 2) globals.from_1904 = Records::u16(data, 0);
    if (record->type == kXf && data.size() >= 4)
      globals.xf_formats.push_back(Records::u16(data, 2));
    if (record->type == kBoundSheet && data.size() >= 4)
      globals.sheet_offsets.push_back(Records::u32(data, 0));
    if (record->type == kFormat && data.size() >= 3)
      globals.format_codes[Records::u16(data, 0)] =
          biff_string(data, 2, globals.biff8 ? 2 : 1, globals.biff8);
  }
  return globals;
}

class SheetReader {
 public:
  explicit SheetReader(const Globals& globals) : globals_(globals) {}

  SheetValues read(std::string_view stream, uint32_t offset) {
    Records records(stream, offset);
    int depth = 0;  // charts inside a sheet are streams of their own, BOF to EOF
    while (const auto record = records.next()) {
      if (record->type == kBof) ++depth;
      if (record->type == kEof && --depth <= 0) break;
      if (depth == 1) take(*record);
    }
    return std::move(cells_);
  }

 private:
  void take(const Record& record) {
    const std::string_view data = record.data;
    if (record.type == kString && pending_string_) {
      put(*pending_string_, biff_string(data, 0, 2, globals_.biff8));
      pending_string_.reset();
    }
    if (data.size() < 6) return;
    const CellPosition cell{Records::u16(data, 0), Records::u16(data, 2)};
    const uint16_t xf = Records::u16(data, 4);
    if (record.type == kNumber && data.size() >= 14) number(cell, xf, f64(data, 6));
    if (record.type == kRk && data.size() >= 10) number(cell, xf, rk_number(Records::u32(data, 6)));
    if (record.type == kMulRk) mul_rk(data);
    if (record.type == kBoolErr && data.size() >= 8)
      put(cell, data[7] ? error_text(static_cast<uint8_t>(data[6])) : data[6] ? "TRUE" : "FALSE");
    if (record.type == kFormula && data.size() >= 14) formula(cell, xf, data);
  }

  void mul_rk(std::string_view data) {
    const uint16_t row = Records::u16(data, 0);
    uint16_t column = Records::u16(data, 2);
    for (size_t at = 4; at + 6 <= data.size() - 2; at += 6, ++column)
      number({row, column}, Records::u16(data, at), rk_number(Records::u32(data, at + 2)));
  }

  // The last result: a number, or a marked kind in its first byte when its
  // last two bytes are 0xFFFF.
  void formula(const CellPosition& cell, uint16_t xf, std::string_view data) {
    if (Records::u16(data, 12) != 0xFFFF) return number(cell, xf, f64(data, 6));
    switch (data[6]) {
      case 0:
        pending_string_ = cell;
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

  void number(const CellPosition& cell, uint16_t xf, double value) {
    put(cell, number_as_shown(value, globals_.format(xf), globals_.from_1904));
  }

  void put(const CellPosition& cell, std::string text) {
    if (!text.empty()) cells_[cell] = std::move(text);
  }

  const Globals& globals_;
  SheetValues cells_;
  std::optional<CellPosition> pending_string_;
};

}  // namespace

std::vector<SheetValues> read_xls_value_cells(const std::filesystem::path& file) {
  const GsfRef<GsfInfile> compound = open_compound_file(file, "xls");
  // "Book" is the stream's name in workbooks older than Excel 97.
  auto stream = compound_stream(compound.get(), "Workbook", "xls");
  if (!stream) stream = compound_stream(compound.get(), "Book", "xls");
  if (!stream) throw RequestError(422, "the xls file cannot be read");
  const Globals globals = read_globals(*stream);
  std::vector<SheetValues> sheets;
  for (const uint32_t offset : globals.sheet_offsets)
    sheets.push_back(SheetReader(globals).read(*stream, offset));
  return sheets;
}

}  // namespace kestrova::sidecar
