#pragma once
// What the globals of a legacy Excel workbook (BIFF5 or BIFF8, the records
// from the stream's start to its first EOF) say about every sheet: how its
// strings are stored, the number formats of its cells, the shared strings
// they name, and where each worksheet's records start.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/cell_numbers.h"
#include "sidecar/parse/xls_records.h"

namespace kestrova::sidecar {

struct XlsSheetEntry {
  std::string name;
  uint32_t offset;  // of its BOF record in the stream
};

struct XlsWorkbook {
  XlsStrings strings;
  bool from_1904 = false;                   // the workbook's date count
  std::map<int, std::string> format_codes;  // custom number formats by id
  std::vector<int> xf_formats;              // number format id by cell style index
  std::vector<std::string> shared_strings;
  std::vector<XlsSheetEntry> sheets;  // the worksheets, in the workbook's order
  bool cut = false;                   // shared strings or sheets past their bound are missing

  NumberFormat format(uint16_t xf) const;
};

// The globals of `stream`. Shared strings are kept while they hold
// `string_bytes`, each counted with the object it needs. RequestError 422 "the
// xls file is protected by a password" for an encrypted workbook (a FILEPASS
// record), "the xls file cannot be read" when the stream starts with no BIFF5
// or BIFF8 BOF record.
XlsWorkbook read_xls_workbook(std::string_view stream, size_t string_bytes);

}  // namespace kestrova::sidecar
