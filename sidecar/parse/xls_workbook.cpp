#include "sidecar/parse/xls_workbook.h"

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr uint16_t kBiff5 = 0x0500;
constexpr uint8_t kWorksheet = 0x00;  // a BOUNDSHEET's sheet type: not a chart, macro or module
// More sheets than a real workbook holds; their names alone would take
// gigabytes of a stream of nothing else.
constexpr size_t kMaxSheets = 65536;
// A number format code longer than this is shown as General (cell_numbers.h).
constexpr size_t kMaxFormatCodeBytes = 1024;
// What each shared string costs besides its text: a table of empty strings
// is no smaller for holding no text.
constexpr size_t kSharedStringObjectBytes = sizeof(std::string);

class GlobalsReader {
 public:
  explicit GlobalsReader(size_t string_bytes) : string_bytes_(string_bytes) {}

  XlsWorkbook read(std::string_view stream) {
    XlsRecords records(stream, 0);
    const auto bof = records.next();
    if (!bof || bof->type != biff::kBof || bof->data.size() < 2) unreadable();
    // This BOF is that of Excel 5 or later: a version other than Excel 5's,
    // which some writers leave at 0, is read as Excel 97's.
    book_.strings.biff8 = XlsRecordReader(*bof).u16() != kBiff5;
    if (book_.strings.biff8) book_.strings.code_page = 1200;
    while (const auto record = records.next()) {
      if (record->type == biff::kEof) break;
      take(*record);
    }
    return std::move(book_);
  }

 private:
  [[noreturn]] static void unreadable() { throw RequestError(422, "the xls file cannot be read"); }

  void take(const XlsRecord& record) {
    XlsRecordReader data(record);
    switch (record.type) {
      case biff::kFilePass:
        throw RequestError(422, "the xls file is protected by a password");
      case biff::kCodePage:
        if (!book_.strings.biff8) book_.strings.code_page = data.u16();
        break;
      case biff::kDateMode:
        book_.from_1904 = data.u16() != 0;
        break;
      case biff::kXf:
        data.skip(2);  // font
        book_.xf_formats.push_back(data.u16());
        break;
      case biff::kFormat:
        format(data);
        break;
      case biff::kBoundSheet:
        sheet(data);
        break;
      case biff::kSharedStrings:
        shared_strings(data);
        break;
      default:
        break;
    }
  }

  void format(XlsRecordReader& data) {
    const uint16_t id = data.u16();
    std::string code = data.string(book_.strings.biff8 ? 2 : 1, book_.strings);
    book_.format_codes[id] = code.size() <= kMaxFormatCodeBytes ? std::move(code) : "General";
  }

  void sheet(XlsRecordReader& data) {
    const uint32_t offset = data.u32();
    data.skip(1);  // visibility: hidden sheets are read as well
    if (data.u8() != kWorksheet) return;
    if (book_.sheets.size() == kMaxSheets) {
      book_.cut = true;
      return;
    }
    book_.sheets.push_back({data.string(1, book_.strings), offset});
  }

  // The table counts its strings, then holds them one after the other.
  void shared_strings(XlsRecordReader& data) {
    data.skip(4);  // the cells that name one
    const uint32_t count = data.u32();
    size_t kept = 0;
    for (uint32_t i = 0; i < count && !data.at_end(); ++i) {
      std::string text = data.string(2, book_.strings);
      kept += text.size() + kSharedStringObjectBytes;
      if (kept > string_bytes_) {
        book_.cut = true;
        return;
      }
      book_.shared_strings.push_back(std::move(text));
    }
  }

  size_t string_bytes_;
  XlsWorkbook book_;
};

}  // namespace

NumberFormat XlsWorkbook::format(uint16_t xf) const {
  if (xf >= xf_formats.size()) return {};
  const int id = xf_formats[xf];
  const auto code = format_codes.find(id);
  return {id, code == format_codes.end() ? "" : code->second};
}

XlsWorkbook read_xls_workbook(std::string_view stream, size_t string_bytes) {
  return GlobalsReader(string_bytes).read(stream);
}

}  // namespace kestrova::sidecar
