/*
 * Builds an Excel workbook stream in BIFF5 or BIFF8 form and stores it in a compound file. The
 * Writer's constructor first collects the distinct number formats and shared strings from every
 * cell. stream() then writes the globals: BOF, an optional FILEPASS, code page, date mode, FORMAT
 * and XF records, the sheet list, the shared strings and EOF. Each sheet's own records follow. All
 * integers are written low byte first through put().
 */
#include "support/xls_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "support/document_fixtures.h"

namespace kestrova::testing {

namespace {

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022,
                   kFilePass = 0x002F, kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085,
                   kSst = 0x00FC, kContinue = 0x003C, kDimension = 0x0200, kLabelSst = 0x00FD,
                   kLabel = 0x0204, kRichString = 0x00D6, kNumber = 0x0203, kBoolErr = 0x0205,
                   kFormula = 0x0006, kString = 0x0207;
// The kind field of a BOF record: the globals substream or a worksheet substream.
constexpr uint16_t kGlobals = 0x0005, kWorksheet = 0x0010;
// "=1+1" in formula tokens: two integers and an addition.
const std::string kFormulaTokens("\x1E\x01\x00\x1E\x01\x00\x03", 7);

// Writes the low byte first for sizeof(T) bytes: put(out, uint16_t{0x0809}) appends 0x09 then
// 0x08.
template <typename T>
void put(std::string& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Copies the double's bit pattern so its eight bytes go out little-endian like any integer.
void put_double(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  put(out, bits);
}

// Each record is its type and its data length, two bytes each, then the data.
std::string record(uint16_t type, const std::string& data) {
  std::string out;
  put(out, type);
  put(out, static_cast<uint16_t>(data.size()));
  return out + data;
}

// A character outside the basic plane comes back as two surrogate units, each counted as a
// character.
std::u16string utf16_units(const std::string& utf8) {
  const std::string bytes = utf16le(utf8);
  std::u16string units;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
  return units;
}

// True when every unit fits one byte, so the string can use the one-byte form; "é" (0xE9) is
// narrow, "€" is not.
bool narrow(std::u16string_view units) {
  return std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit <= 0xFF; });
}

// Characters one byte each when `wide` is false (each must fit in one), else two.
void put_characters(std::string& out, std::u16string_view units, bool wide) {
  for (const char16_t unit : units)
    wide ? put(out, static_cast<uint16_t>(unit)) : put(out, static_cast<uint8_t>(unit));
}

// A BIFF8 string: its character count in `Count`, a flags byte, its characters.
template <typename Count>
std::string unicode_string(const std::string& text) {
  // The flags byte is 0 for one byte per character and 1 for two: "Ab" gives count 2, flag 0, then
  // 'A' and 'b'.
  const std::u16string units = utf16_units(text);
  std::string data;
  put(data, static_cast<Count>(units.size()));
  put(data, static_cast<uint8_t>(!narrow(units)));
  put_characters(data, units, !narrow(units));
  return data;
}

// A BIFF5 string: its byte count in `Count`, its bytes.
template <typename Count>
std::string byte_string(const std::string& bytes) {
  // Bytes go out unconverted, so their meaning rests on the workbook's code page.
  std::string data;
  put(data, static_cast<Count>(bytes.size()));
  return data + bytes;
}

// A record of strings that goes on in CONTINUE records past `limit` bytes of
// data, as the shared strings and a formula's long text result do.
class ContinuedRecord {
 public:
  ContinuedRecord(uint16_t type, size_t limit, const std::string& head)
      : type_(type), limit_(limit), pieces_{head} {}

  // A string's header never parts from its first character; its characters
  // part wherever the record is full, and each part has its own flags byte.
  void add(const std::string& text) {
    const std::u16string units = utf16_units(text);
    // Five bytes are enough for the count, the flags byte and one wide character, so the header
    // stays beside its first character.
    if (room() < 5) pieces_.emplace_back();
    put(pieces_.back(), static_cast<uint16_t>(units.size()));
    size_t at = 0;
    do {
      // Every part after the first starts a new CONTINUE piece and writes its own flags byte.
      if (at > 0) pieces_.emplace_back();
      // One byte of the room goes to the flags byte.
      const size_t space = room() - 1;
      const std::u16string_view rest = std::u16string_view(units).substr(at);
      // The width is decided only for the characters that could fit, so a later wide character
      // does not widen this part.
      const bool wide = !narrow(rest.substr(0, space));
      // With 7 bytes of room, space is 6: six narrow characters or three wide ones. An empty text
      // still runs once and writes a flags byte.
      const std::u16string_view part = rest.substr(0, wide ? space / 2 : space);
      put(pieces_.back(), static_cast<uint8_t>(wide));
      put_characters(pieces_.back(), part, wide);
      at += part.size();
    } while (at < units.size());
  }

  std::string records() const {
    std::string out = record(type_, pieces_.front());
    for (size_t i = 1; i < pieces_.size(); ++i) out += record(kContinue, pieces_[i]);
    return out;
  }

 private:
  // Bytes still free in the current piece before it reaches `limit_`.
  size_t room() const { return limit_ - pieces_.back().size(); }

  uint16_t type_;
  size_t limit_;
  std::vector<std::string> pieces_;
};

class Writer {
 public:
  Writer(const std::vector<XlsSheet>& sheets, const XlsOptions& options)
      : sheets_(sheets), options_(options) {
    // The general format goes first so it gets XF index 0. Each later format is listed once, in
    // the order cells first use it.
    formats_.push_back(0);
    for (const auto& sheet : sheets)
      for (const auto& cell : sheet.cells) {
        if (std::find(formats_.begin(), formats_.end(), cell.format) == formats_.end())
          formats_.push_back(cell.format);
        // When several cells give a code for the same format id, the last one seen is kept.
        if (!cell.format_code.empty()) format_codes_[cell.format] = cell.format_code;
        const auto* text = std::get_if<std::string>(&cell.value);
        // Only cells stored through the shared-string table join `strings_`, each distinct value
        // once, in first-seen order.
        if (text && shared(cell) &&
            std::find(strings_.begin(), strings_.end(), *text) == strings_.end())
          strings_.push_back(*text);
      }
  }

  std::string stream() const {
    std::string code_page, date_mode;
    // BIFF8 always writes 1200, whatever `options_.code_page` holds.
    put(code_page, uint16_t{options_.biff5 ? options_.code_page : uint16_t{1200}});
    put(date_mode, uint16_t{0});  // days counted from 1900
    std::string head = bof(kGlobals);
    if (options_.encrypted) head += file_pass();
    head += record(kCodePage, code_page) + record(kDateMode, date_mode);
    for (const auto& [id, code] : format_codes_) {
      std::string data;
      put(data, id);
      head += record(kFormat, data + text(code, options_.biff5 ? 1 : 2));
    }
    for (const uint16_t format : formats_) head += xf(format);
    const std::string tail = shared_strings() + record(kEof, "");
    // The sheet list gives where each sheet starts in the stream, after the globals.
    size_t globals_size = head.size() + tail.size();
    for (const auto& sheet : sheets_)
      globals_size += options_.sheet_listings * boundsheet(0, sheet.name).size();
    std::string list, bodies;
    for (const auto& sheet : sheets_) {
      // A sheet listed several times gets that many entries, all pointing at the same body.
      for (size_t i = 0; i < options_.sheet_listings; ++i)
        list += boundsheet(static_cast<uint32_t>(globals_size + bodies.size()), sheet.name);
      bodies += sheet_stream(sheet);
    }
    // The parts go out in the same order their sizes were summed above, so every offset lands on
    // its sheet's BOF.
    return head + list + tail + bodies;
  }

 private:
  // BIFF5 has no shared-string table, and a formula's text result goes in a STRING record instead.
  bool shared(const XlsCell& cell) const {
    return !options_.biff5 && !cell.formula && cell.text_record == XlsTextRecord::kShared;
  }

  // A string whose count takes `count_bytes` bytes, in the workbook's version.
  std::string text(const std::string& value, size_t count_bytes) const {
    if (options_.biff5)
      return count_bytes == 1 ? byte_string<uint8_t>(value) : byte_string<uint16_t>(value);
    return count_bytes == 1 ? unicode_string<uint8_t>(value) : unicode_string<uint16_t>(value);
  }

  std::string bof(uint16_t kind) const {
    std::string data;
    // BIFF8's BOF carries eight more bytes than BIFF5's.
    put(data, uint16_t{options_.biff5 ? uint16_t{0x0500} : uint16_t{0x0600}});
    put(data, kind);
    put(data, uint16_t{0x0DBB});  // build
    put(data, uint16_t{0x07CC});  // year
    if (!options_.biff5) {
      put(data, uint32_t{0});
      put(data, uint32_t{0x06});
    }
    return record(kBof, data);
  }

  // RC4 encryption with its salt and verifier, all zeros here.
  static std::string file_pass() {
    std::string data;
    put(data, uint16_t{1});        // RC4
    put(data, uint32_t{0x10001});  // version 1.1
    data.append(48, '\0');
    return record(kFilePass, data);
  }

  std::string xf(uint16_t format) const {
    std::string data;
    put(data, uint16_t{0});  // font
    put(data, format);
    put(data, uint16_t{0x0001});  // locked cell
    // The padding brings the data to 16 bytes in BIFF5 (2+2+2+10) and to 20 bytes in BIFF8
    // (2+2+2+14).
    data.append(options_.biff5 ? 10 : 14, '\0');
    return record(kXf, data);
  }

  std::string boundsheet(uint32_t offset, const std::string& name) const {
    std::string data;
    put(data, offset);
    put(data, uint16_t{0});  // visible worksheet
    // The name's count takes one byte, after the four-byte offset and the sheet-kind word.
    return record(kBoundSheet, data + text(name, 1));
  }

  std::string shared_strings() const {
    if (options_.biff5) return "";
    std::string counts;
    // The total count and the distinct count are both written as the number of distinct strings.
    put(counts, static_cast<uint32_t>(strings_.size()));
    put(counts, static_cast<uint32_t>(strings_.size()));
    ContinuedRecord sst(kSst, options_.record_bytes, counts);
    for (const auto& value : strings_) sst.add(value);
    return sst.records();
  }

  // The result's eight bytes: the number, or a kind marked by 0xFFFF in the last two.
  static std::string formula_result(const XlsCell& cell) {
    std::string data;
    if (const auto* number = std::get_if<double>(&cell.value)) {
      put_double(data, *number);
      return data;
    }
    uint8_t kind = 0, value = 0;
    if (const auto* truth = std::get_if<bool>(&cell.value)) kind = 1, value = *truth;
    if (const auto* error = std::get_if<XlsError>(&cell.value)) kind = 2, value = error->code;
    put(data, kind);
    put(data, uint8_t{0});
    put(data, value);
    data.append(3, '\0');
    put(data, uint16_t{0xFFFF});
    return data;
  }

  std::string formula_records(const XlsCell& cell, std::string data) const {
    data += formula_result(cell);
    put(data, uint16_t{0});  // flags
    put(data, uint32_t{0});
    // The token length comes just before the tokens and must match their size.
    put(data, static_cast<uint16_t>(kFormulaTokens.size()));
    const std::string out = record(kFormula, data + kFormulaTokens);
    const auto* result = std::get_if<std::string>(&cell.value);
    if (!result) return out;
    // The STRING record must follow its FORMULA record directly; only BIFF8 splits a long one into
    // CONTINUE records.
    if (options_.biff5) return out + record(kString, byte_string<uint16_t>(*result));
    ContinuedRecord string(kString, options_.record_bytes, "");
    string.add(*result);
    return out + string.records();
  }

  std::string text_record(const XlsCell& cell, const std::string& value, std::string data) const {
    if (shared(cell)) {
      // Holds the position of the value in the shared table: the third distinct shared string gets
      // index 2.
      put(data, static_cast<uint32_t>(std::find(strings_.begin(), strings_.end(), value) -
                                      strings_.begin()));
      return record(kLabelSst, data);
    }
    data += text(value, 2);
    if (cell.text_record == XlsTextRecord::kLabel) return record(kLabel, data);
    // One run: the cell's font from the first character.
    options_.biff5 ? put(data, uint8_t{1}) : put(data, uint16_t{1});
    put(data, uint16_t{0});
    if (!options_.biff5) put(data, uint16_t{0});
    return record(kRichString, data);
  }

  // `data` already holds the row, column and XF index that begin every cell record.
  std::string cell_records(const XlsCell& cell, std::string data) const {
    if (cell.formula) return formula_records(cell, data);
    if (const auto* value = std::get_if<std::string>(&cell.value))
      return text_record(cell, *value, data);
    if (const auto* number = std::get_if<double>(&cell.value)) {
      put_double(data, *number);
      return record(kNumber, data);
    }
    if (const auto* truth = std::get_if<bool>(&cell.value)) {
      put(data, static_cast<uint8_t>(*truth));
      put(data, uint8_t{0});
    } else {
      // Any value that is not text, a number or a boolean is read as an XlsError. Its last byte is
      // 1 to mark an error, where a boolean writes 0.
      put(data, std::get<XlsError>(cell.value).code);
      put(data, uint8_t{1});
    }
    return record(kBoolErr, data);
  }

  std::string dimension(const XlsSheet& sheet) const {
    uint16_t rows = 0, columns = 0;
    for (const auto& cell : sheet.cells) {
      // Rows and columns end one past the last used ones: a single cell at row 4, column 2 gives 5
      // rows and 3 columns; a sheet with no cells gives 0 and 0.
      rows = std::max<uint16_t>(rows, cell.row + 1);
      columns = std::max<uint16_t>(columns, cell.column + 1);
    }
    std::string data;
    if (options_.biff5) {
      put(data, uint16_t{0});
      put(data, rows);
    } else {
      put(data, uint32_t{0});
      put(data, uint32_t{rows});
    }
    put(data, uint16_t{0});
    put(data, columns);
    put(data, uint16_t{0});
    return record(kDimension, data);
  }

  std::string sheet_stream(const XlsSheet& sheet) const {
    std::string out = bof(kWorksheet) + dimension(sheet);
    for (const auto& cell : sheet.cells) {
      std::string position;
      put(position, cell.row);
      put(position, cell.column);
      // The XF index is the format's position in `formats_`, which matches the order the XF
      // records were written.
      put(position, static_cast<uint16_t>(std::find(formats_.begin(), formats_.end(), cell.format) -
                                          formats_.begin()));
      out += cell_records(cell, position);
    }
    return out + record(kEof, "");
  }

  // Held by reference, so a Writer must not outlive the sheets and options it was given; write_xls
  // uses it only as a temporary.
  const std::vector<XlsSheet>& sheets_;
  const XlsOptions& options_;
  // The number formats the cells use, the general one first: the index of a
  // format here is the index of its XF record.
  std::vector<uint16_t> formats_;
  std::map<uint16_t, std::string> format_codes_;  // the custom ones
  std::vector<std::string> strings_;              // the shared strings
};

}  // namespace

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets,
               const XlsOptions& options) {
  // The whole workbook is the single stream named `options.stream_name` in the compound file.
  write_compound_file(path, {{options.stream_name, Writer(sheets, options).stream()}});
}

}  // namespace kestrova::testing
