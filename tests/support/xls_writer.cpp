#include "support/xls_writer.h"

#include <algorithm>
#include <cstring>

#include "support/document_fixtures.h"

namespace kestrova::testing {

namespace {

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022,
                   kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC, kDimension = 0x0200,
                   kLabelSst = 0x00FD, kNumber = 0x0203;
constexpr uint16_t kGlobals = 0x0005, kWorksheet = 0x0010;
constexpr uint16_t kPlainStyle = 0, kDateStyle = 1;  // indices of the two XF records
constexpr uint16_t kDateFormat = 14;

template <typename T>
void put(std::string& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_double(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  put(out, bits);
}

std::string record(uint16_t type, const std::string& data) {
  std::string out;
  put(out, type);
  put(out, static_cast<uint16_t>(data.size()));
  return out + data;
}

std::string bof(uint16_t kind) {
  std::string data;
  put(data, uint16_t{0x0600});  // BIFF8
  put(data, kind);
  put(data, uint16_t{0x0DBB});  // build
  put(data, uint16_t{0x07CC});  // year
  put(data, uint32_t{0});
  put(data, uint32_t{0x06});
  return record(kBof, data);
}

std::string xf(uint16_t format) {
  std::string data;
  put(data, uint16_t{0});  // font
  put(data, format);
  put(data, uint16_t{0x0001});  // locked cell
  data.append(14, '\0');
  return record(kXf, data);
}

std::string boundsheet(uint32_t offset, const std::string& name) {
  std::string data;
  put(data, offset);
  put(data, uint16_t{0});  // visible worksheet
  put(data, static_cast<uint8_t>(name.size()));
  put(data, uint8_t{0});  // one byte per character
  return record(kBoundSheet, data + name);
}

std::vector<std::string> shared_strings(const std::vector<XlsSheet>& sheets) {
  std::vector<std::string> strings;
  for (const auto& sheet : sheets)
    for (const auto& cell : sheet.cells)
      if (const auto* text = std::get_if<std::string>(&cell.value))
        if (std::find(strings.begin(), strings.end(), *text) == strings.end())
          strings.push_back(*text);
  return strings;
}

// Every string in UTF-16, which holds any text.
std::string sst(const std::vector<std::string>& strings) {
  std::string data;
  put(data, static_cast<uint32_t>(strings.size()));
  put(data, static_cast<uint32_t>(strings.size()));
  for (const auto& text : strings) {
    const std::string units = utf16le(text);
    put(data, static_cast<uint16_t>(units.size() / 2));
    put(data, uint8_t{1});
    data += units;
  }
  return record(kSst, data);
}

std::string sheet_stream(const XlsSheet& sheet, const std::vector<std::string>& strings) {
  uint16_t rows = 0, columns = 0;
  for (const auto& cell : sheet.cells) {
    rows = std::max<uint16_t>(rows, cell.row + 1);
    columns = std::max<uint16_t>(columns, cell.column + 1);
  }
  std::string dimension;
  put(dimension, uint32_t{0});
  put(dimension, uint32_t{rows});
  put(dimension, uint16_t{0});
  put(dimension, columns);
  put(dimension, uint16_t{0});
  std::string out = bof(kWorksheet) + record(kDimension, dimension);
  for (const auto& cell : sheet.cells) {
    std::string data;
    put(data, cell.row);
    put(data, cell.column);
    put(data, cell.date ? kDateStyle : kPlainStyle);
    if (const auto* text = std::get_if<std::string>(&cell.value)) {
      const auto at = std::find(strings.begin(), strings.end(), *text) - strings.begin();
      put(data, static_cast<uint32_t>(at));
      out += record(kLabelSst, data);
    } else {
      put_double(data, std::get<double>(cell.value));
      out += record(kNumber, data);
    }
  }
  return out + record(kEof, "");
}

}  // namespace

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets) {
  const std::vector<std::string> strings = shared_strings(sheets);
  std::string code_page, date_mode;
  put(code_page, uint16_t{1200});  // UTF-16
  put(date_mode, uint16_t{0});     // days counted from 1900
  const std::string head = bof(kGlobals) + record(kCodePage, code_page) +
                           record(kDateMode, date_mode) + xf(0) + xf(kDateFormat);
  const std::string tail = sst(strings) + record(kEof, "");
  // The sheet list gives where each sheet starts in the stream, after the globals.
  size_t globals_size = head.size() + tail.size();
  for (const auto& sheet : sheets) globals_size += boundsheet(0, sheet.name).size();
  std::string list, bodies;
  for (const auto& sheet : sheets) {
    list += boundsheet(static_cast<uint32_t>(globals_size + bodies.size()), sheet.name);
    bodies += sheet_stream(sheet, strings);
  }
  write_compound_file(path, {{"Workbook", head + list + tail + bodies}});
}

}  // namespace kestrova::testing
