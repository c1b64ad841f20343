#include "support/xls_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "support/document_fixtures.h"

namespace kestrova::testing {

namespace {

// Record types.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022,
                   kFormat = 0x041E, kXf = 0x00E0, kBoundSheet = 0x0085, kSst = 0x00FC,
                   kDimension = 0x0200, kLabelSst = 0x00FD, kNumber = 0x0203, kBoolErr = 0x0205,
                   kFormula = 0x0006, kString = 0x0207;
constexpr uint16_t kGlobals = 0x0005, kWorksheet = 0x0010;
// "=1+1" in formula tokens: two integers and an addition.
const std::string kFormulaTokens("\x1E\x01\x00\x1E\x01\x00\x03", 7);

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

// The number formats the cells use, the general one first: the index of a
// format here is the index of its XF record.
std::vector<uint16_t> formats_used(const std::vector<XlsSheet>& sheets) {
  std::vector<uint16_t> formats{0};
  for (const auto& sheet : sheets)
    for (const auto& cell : sheet.cells)
      if (std::find(formats.begin(), formats.end(), cell.format) == formats.end())
        formats.push_back(cell.format);
  return formats;
}

std::string utf16_string(const std::string& text) {
  const std::string units = utf16le(text);
  std::string data;
  put(data, static_cast<uint16_t>(units.size() / 2));
  put(data, uint8_t{1});
  return data + units;
}

// The FORMAT records of the custom number formats the cells use.
std::string custom_formats(const std::vector<XlsSheet>& sheets) {
  std::map<uint16_t, std::string> codes;
  for (const auto& sheet : sheets)
    for (const auto& cell : sheet.cells)
      if (!cell.format_code.empty()) codes[cell.format] = cell.format_code;
  std::string records;
  for (const auto& [id, code] : codes) {
    std::string data;
    put(data, id);
    records += record(kFormat, data + utf16_string(code));
  }
  return records;
}

std::vector<std::string> shared_strings(const std::vector<XlsSheet>& sheets) {
  std::vector<std::string> strings;
  for (const auto& sheet : sheets)
    for (const auto& cell : sheet.cells)
      if (const auto* text = std::get_if<std::string>(&cell.value); text && !cell.formula)
        if (std::find(strings.begin(), strings.end(), *text) == strings.end())
          strings.push_back(*text);
  return strings;
}

// The result's eight bytes: the number, or a kind marked by 0xFFFF in the last two.
std::string formula_result(const XlsCell& cell) {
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

std::string cell_records(const XlsCell& cell, const std::string& position,
                         const std::vector<std::string>& strings) {
  std::string data = position;
  if (cell.formula) {
    data += formula_result(cell);
    put(data, uint16_t{0});  // flags
    put(data, uint32_t{0});
    put(data, static_cast<uint16_t>(kFormulaTokens.size()));
    const std::string out = record(kFormula, data + kFormulaTokens);
    const auto* text = std::get_if<std::string>(&cell.value);
    return text ? out + record(kString, utf16_string(*text)) : out;
  }
  if (const auto* text = std::get_if<std::string>(&cell.value)) {
    put(data,
        static_cast<uint32_t>(std::find(strings.begin(), strings.end(), *text) - strings.begin()));
    return record(kLabelSst, data);
  }
  if (const auto* number = std::get_if<double>(&cell.value)) {
    put_double(data, *number);
    return record(kNumber, data);
  }
  if (const auto* truth = std::get_if<bool>(&cell.value)) {
    put(data, static_cast<uint8_t>(*truth));
    put(data, uint8_t{0});
  } else {
    put(data, std::get<XlsError>(cell.value).code);
    put(data, uint8_t{1});
  }
  return record(kBoolErr, data);
}

// Every string in UTF-16, which holds any text.
std::string sst(const std::vector<std::string>& strings) {
  std::string data;
  put(data, static_cast<uint32_t>(strings.size()));
  put(data, static_cast<uint32_t>(strings.size()));
  for (const auto& text : strings) data += utf16_string(text);
  return record(kSst, data);
}

std::string sheet_stream(const XlsSheet& sheet, const std::vector<std::string>& strings,
                         const std::vector<uint16_t>& formats) {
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
    std::string position;
    put(position, cell.row);
    put(position, cell.column);
    put(position, static_cast<uint16_t>(std::find(formats.begin(), formats.end(), cell.format) -
                                        formats.begin()));
    out += cell_records(cell, position, strings);
  }
  return out + record(kEof, "");
}

}  // namespace

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets) {
  const std::vector<std::string> strings = shared_strings(sheets);
  const std::vector<uint16_t> formats = formats_used(sheets);
  std::string code_page, date_mode;
  put(code_page, uint16_t{1200});  // UTF-16
  put(date_mode, uint16_t{0});     // days counted from 1900
  std::string head = bof(kGlobals) + record(kCodePage, code_page) + record(kDateMode, date_mode);
  head += custom_formats(sheets);
  for (const uint16_t format : formats) head += xf(format);
  const std::string tail = sst(strings) + record(kEof, "");
  // The sheet list gives where each sheet starts in the stream, after the globals.
  size_t globals_size = head.size() + tail.size();
  for (const auto& sheet : sheets) globals_size += boundsheet(0, sheet.name).size();
  std::string list, bodies;
  for (const auto& sheet : sheets) {
    list += boundsheet(static_cast<uint32_t>(globals_size + bodies.size()), sheet.name);
    bodies += sheet_stream(sheet, strings, formats);
  }
  write_compound_file(path, {{"Workbook", head + list + tail + bodies}});
}

}  // namespace kestrova::testing
