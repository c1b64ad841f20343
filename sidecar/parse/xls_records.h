#pragma once
// The records of a legacy Excel workbook's stream (BIFF5, from Excel 5, and
// BIFF8, from Excel 97): a type, a size and the data, the data of a long one
// going on in the CONTINUE records after it. A BIFF8 string cut by a record's
// end goes on with a flags byte of its own, which says whether the rest of
// its characters take one byte each or two.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// The types of the records read.
namespace biff {
inline constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F,
                          kCodePage = 0x0042, kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0,
                          kBoundSheet = 0x0085, kSharedStrings = 0x00FC, kLabel = 0x0204,
                          kRichString = 0x00D6, kLabelSst = 0x00FD, kNumber = 0x0203, kRk = 0x027E,
                          kMulRk = 0x00BD, kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207;
}  // namespace biff

struct XlsRecord {
  uint16_t type;
  std::string_view data;
  std::string_view continuation;  // the CONTINUE records after it, their headers included

  // What it takes of the stream, its CONTINUE records included.
  size_t stream_bytes() const { return 4 + data.size() + continuation.size(); }
};

// The records of `stream` from `offset` on; a record cut short ends them.
class XlsRecords {
 public:
  XlsRecords(std::string_view stream, size_t offset) : stream_(stream), at_(offset) {}
  std::optional<XlsRecord> next();

 private:
  std::string_view stream_;
  size_t at_;
};

// How a workbook stores its strings: BIFF8 ones in UTF-16 (or Latin-1, one
// byte a character), BIFF5 ones as bytes of the workbook's code page.
struct XlsStrings {
  bool biff8 = true;
  uint32_t code_page = 1252;
};

// Reads a record's data on into its CONTINUE records. Past the end, numbers
// read as 0 and strings keep what was there.
class XlsRecordReader {
 public:
  explicit XlsRecordReader(const XlsRecord& record, size_t at = 0);

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  void skip(size_t bytes);
  // A string whose count takes `count_bytes` (1 or 2) bytes: BIFF8's flags,
  // the rich-text runs and phonetic data they announce (skipped), then the
  // characters; BIFF5's bytes.
  std::string string(size_t count_bytes, const XlsStrings& strings);
  // Whether every byte of the record and its CONTINUE records was read.
  bool at_end() const { return at_ == piece_.size() && continuation_.size() < 4; }

 private:
  bool next_piece();
  std::string characters(size_t count, bool wide);
  std::string bytes(size_t count);

  std::string_view piece_;
  size_t at_;
  std::string_view continuation_;
};

}  // namespace kestrova::sidecar
