/*
 * Checks read_xls against legacy workbooks that testing::write_xls builds in a TempDir. The
 * reader's text gives each sheet's name on a line, then one line per row with cells joined by
 * tabs, with a blank line between sheets. The tests cover how cell values and formula results are
 * shown, strings split across continue records, stream names in any case, older BIFF5 books read
 * in their code page, encrypted files refused with 422, and limits that cut very large or
 * repetitive streams and set metadata "truncated".
 */
#include "sidecar/parse/xls_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "support/bounded_memory.h"
#include "support/parse_refusal.h"
#include "support/temp_dir.h"
#include "support/xls_writer.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::TempDir;
using testing::XlsCell;
using testing::XlsError;
using testing::XlsOptions;
using testing::XlsSheet;
using testing::XlsTextRecord;

TEST(XlsReader, ShowsFormulaResultsBooleansAndNumbersAsTheirCellsDo) {
  struct Case {
    std::string name;
    XlsCell cell;  // its row is set from its place in the table
    std::string want;
  };
  // Worked numbers: format 20 keeps only the time of day, so the fraction 1/24 of
  // 23459.041666666668 shows as 01:00. For [h]:mm, 1.145833333333333 days times 24 is 27.5 hours,
  // shown as 27:30. 0.83907639999999994 must shorten to 0.8390764 while 0.1 + 0.2 keeps all
  // seventeen digits.
  const Case cases[] = {
      {"number a formula computed", {0, 0, 69.0, 0, true}, "69"},
      {"boolean a formula computed", {0, 0, true, 0, true}, "TRUE"},
      {"false a formula computed", {0, 0, false, 0, true}, "FALSE"},
      {"text a formula computed",
       {0, 0, std::string("musician 音乐家"), 0, true},
       "musician 音乐家"},
      {"error a formula computed", {0, 0, XlsError{0x07}, 0, true}, "#DIV/0!"},
      {"date a formula computed", {0, 0, 42407.0, 14, true}, "2016-02-07"},
      {"boolean cell", {0, 0, true}, "TRUE"},
      {"error cell", {0, 0, XlsError{0x2A}}, "#N/A"},
      {"number stored with binary noise", {0, 0, 0.83907639999999994}, "0.8390764"},
      {"number past fifteen digits", {0, 0, 0.1 + 0.2}, "0.30000000000000004"},
      {"percentage", {0, 0, 0.125, 10}, "12.50%"},
      {"date", {0, 0, 42407.0, 14}, "2016-02-07"},
      {"time of a date and time", {0, 0, 23459.041666666668, 20}, "01:00"},
      {"elapsed hours", {0, 0, 1.145833333333333, 164, false, "[h]:mm"}, "27:30"},
      {"fixed digits", {0, 0, 42.0, 165, false, "000000"}, "000042"},
  };
  std::vector<XlsCell> cells;
  for (const auto& c : cases) {
    XlsCell cell = c.cell;
    // Each case adds two cells, so cells.size() / 2 is its row. The third case starts when cells
    // holds 4 entries, landing on row 2, with its name in column 0 and the cell under test in
    // column 1.
    cell.row = static_cast<uint16_t>(cells.size() / 2);
    cells.push_back({cell.row, 0, std::string(c.name)});
    cell.column = 1;
    cells.push_back(cell);
  }
  TempDir dir;
  testing::write_xls(dir / "book.xls", {{"Ages", cells}});
  std::istringstream lines(read_xls(dir / "book.xls").text);
  std::string line;
  // The first line is the sheet name; each later line is one case's row, its name, a tab, then the
  // value.
  std::getline(lines, line);
  EXPECT_EQ(line, "Ages");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::getline(lines, line);
    EXPECT_EQ(line, c.name + "\t" + c.want);
  }
}

TEST(XlsReader, ReadsTextCellsOfEveryRecordAndStringsThatGoOnInContinueRecords) {
  // Longer than a record: their characters take one byte each on one side of
  // a record's end and two on the other.
  const std::string latin_then_han = "Quarterly report of the northern region: 北部地区季度报告";
  const std::string han_then_latin = "合同编号 signed by both parties on the first of March";
  struct Case {
    std::string name;
    XlsCell cell;  // its row is set from its place in the table
  };
  const Case cases[] = {
      {"shared, Latin then Han", {0, 0, latin_then_han}},
      {"shared, Han then Latin", {0, 0, han_then_latin}},
      {"shared, one byte a character", {0, 0, std::string("Reçu à Besançon")}},
      {"in the cell's own record",
       {0, 0, std::string("Überweisung 转账"), 0, false, "", XlsTextRecord::kLabel}},
      {"rich text", {0, 0, std::string("Rechnung 发票"), 0, false, "", XlsTextRecord::kRich}},
      {"a formula's long text", {0, 0, han_then_latin + " / " + latin_then_han, 0, true}},
  };
  std::vector<XlsCell> cells;
  std::string want = "Übersicht";
  for (const auto& c : cases) {
    XlsCell cell = c.cell;
    cell.row = static_cast<uint16_t>(cells.size() / 2);
    cells.push_back({cell.row, 0, c.name});
    cell.column = 1;
    cells.push_back(cell);
    // Every case holds a string value, so std::get finds one each time, and the expected line
    // repeats that text after the name.
    want += "\n" + c.name + "\t" + std::get<std::string>(c.cell.value);
  }
  TempDir dir;
  // The second sheet reuses latin_then_han. .record_bytes = 32 keeps records small, so each long
  // string runs on through continue records across boundaries where its characters switch width.
  testing::write_xls(dir / "book.xls",
                     {{"Übersicht", cells}, {"合同", {{0, 0, latin_then_han}, {0, 1, 12.0}}}},
                     {.record_bytes = 32});
  const ParseResult result = read_xls(dir / "book.xls");
  EXPECT_EQ(result.text, want + "\n\n合同\n" + latin_then_han + "\t12");
  // Sheet names are listed in workbook order, the non-ASCII names kept as UTF-8.
  EXPECT_EQ(result.metadata["sheets"], ordered_json::parse(R"(["Übersicht","合同"])"));
}

TEST(XlsReader, FindsTheWorkbookStreamWhateverTheCaseOfItsName) {
  struct Case {
    std::string stream;
    bool biff5;  // "Book" is the name Excel 5 gave it
  };
  const Case cases[] = {
      {"Workbook", false}, {"WORKBOOK", false}, {"workbook", false}, {"Book", true}, {"BOOK", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    TempDir dir;
    testing::write_xls(
        dir / "book.xls",
        {{"Sheet1",
          {{0, 0, std::string("Kontoauszug"), 0, false, "", XlsTextRecord::kLabel}, {0, 1, 12.0}}}},
        {.stream_name = c.stream, .biff5 = c.biff5});
    EXPECT_EQ(read_xls(dir / "book.xls").text, "Sheet1\nKontoauszug\t12");
  }
}

TEST(XlsReader, ReadsTheStringsOfAnExcel5WorkbookInItsCodePage) {
  struct Case {
    uint16_t code_page;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1252, "Re\xE7u \x80", "Reçu €"},
      {932, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
      {32768, "caf\x8E", "café"},  // Mac Roman
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    TempDir dir;
    // The same bytes serve as the sheet name and as a label, a rich-text and a formula cell, so
    // all four string paths must decode by .code_page.
    testing::write_xls(dir / "book.xls",
                       {{c.bytes,
                         {{0, 0, c.bytes, 0, false, "", XlsTextRecord::kLabel},
                          {0, 1, c.bytes, 0, false, "", XlsTextRecord::kRich},
                          {0, 2, c.bytes, 0, true}}}},
                       {.stream_name = "Book", .biff5 = true, .code_page = c.code_page});
    const ParseResult result = read_xls(dir / "book.xls");
    EXPECT_EQ(result.text, c.want + "\n" + c.want + "\t" + c.want + "\t" + c.want);
    EXPECT_EQ(result.metadata["sheets"], ordered_json::array({c.want}));
  }
}

TEST(XlsReader, SaysAnEncryptedWorkbookIsProtectedByAPassword) {
  for (const bool biff5 : {false, true}) {
    SCOPED_TRACE(biff5 ? "Excel 5" : "Excel 97");
    TempDir dir;
    testing::write_xls(
        dir / "accounts.xls", {{"Sheet1", {{0, 0, std::string("secret")}}}},
        {.stream_name = biff5 ? "Book" : "Workbook", .biff5 = biff5, .encrypted = true});
    // The refusal names xls although parse_refusal is given the type xlsx, and the same message is
    // expected for both stream names and formats.
    EXPECT_EQ(parse_refusal(dir / "accounts.xls", "xlsx"),
              "422 the xls file is protected by a password");
  }
}

TEST(XlsReader, ReadsTheBeginningOfAWorkbookStreamLargerThanItReadsWhole) {
  // About 72 MB of text cells, past the 64 MB of the stream that is read.
  const std::string long_text(8000, 'x');
  std::vector<XlsCell> cells;
  // 9000 rows of 8000 bytes come to 72,000,000 bytes, yet the text starts with the first rows,
  // After is still listed and truncated is set.
  for (uint16_t row = 0; row < 9000; ++row)
    cells.push_back({row, 0, long_text, 0, false, "", XlsTextRecord::kLabel});
  TempDir dir;
  testing::write_xls(dir / "big.xls", {{"Big", std::move(cells)}, {"After", {{0, 0, 1.0}}}});
  const ParseResult result = read_xls(dir / "big.xls");
  EXPECT_TRUE(result.text.starts_with("Big\n" + long_text + "\n" + long_text + "\n"));
  EXPECT_EQ(result.metadata["sheets"], ordered_json::parse(R"(["Big","After"])"));
  EXPECT_EQ(result.metadata["truncated"], true);
}

TEST(XlsReader, KeepsCellsThatNameOneLongStringOverAndOverWithinItsBudget) {
  const std::string long_text(30000, 'x');
  std::vector<XlsCell> cells{{0, 0, std::string("Loyers")}, {0, 1, 900.0}};
  for (uint16_t row = 1; row <= 4000; ++row) cells.push_back({row, 0, long_text});
  TempDir dir;
  testing::write_xls(dir / "bomb.xls", {{"Sheet", std::move(cells)}});
  // Each cell would copy the string: 120 MB for a file of 100 KB.
  EXPECT_TRUE(testing::runs_within_memory(size_t{128} << 20, [&] {
    // 4000 cells copying one 30000-byte string would need 120,000,000 bytes against a ceiling of
    // 128 << 20 = 134,217,728. The text must also stay within kWorkbookTextBudget.
    const ParseResult result = read_xls(dir / "bomb.xls");
    return result.text.starts_with("Sheet\nLoyers\t900\n" + long_text + "\n" + long_text) &&
           result.text.size() <= kWorkbookTextBudget && result.metadata["truncated"] == true;
  }));
}

TEST(XlsReader, ReadsRecordsListedAsManySheetsNoMoreThanTheStreamHolds) {
  std::vector<XlsCell> cells;
  std::string rows;
  for (uint16_t row = 0; row < 2000; ++row) {
    cells.push_back({row, 0, static_cast<double>(row)});
    rows += "\n" + std::to_string(row);
  }
  TempDir dir;
  // .sheet_listings = 1000 lists the one sheet 1000 times. The text must hold Data whole once and
  // begin a second pass, yet stay under three times the rows' size, while the metadata still
  // counts all 1000 names.
  testing::write_xls(dir / "book.xls", {{"Data", cells}}, {.sheet_listings = 1000});
  const ParseResult result = read_xls(dir / "book.xls");
  EXPECT_TRUE(result.text.starts_with("Data" + rows + "\n\nData\n0\n1\n"));
  EXPECT_LT(result.text.size(), 3 * rows.size());
  EXPECT_EQ(result.metadata["sheets"].size(), 1000);
  EXPECT_EQ(result.metadata["truncated"], true);
}

}  // namespace
}  // namespace kestrova::sidecar
