/*
 * Checks read_xlsx on workbooks that testing::write_xlsx assembles from raw sheet XML, and on a
 * legacy xls read through the same call. The helpers above build rows, cells and the lines
 * expected back. The tests fix the text layout shared with the xls reader, the metadata keys
 * truncated, rows_kept and text_budget_bytes, and cuts at row boundaries. They also cover refusals
 * that name unread formats or unpacking limits, and number formats for times, durations and padded
 * digits. runs_within_memory caps memory while files whose cells would copy large strings or
 * formats are read.
 */
#include "sidecar/parse/xlsx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sidecar/parse/parse_handler.h"
#include "support/bounded_memory.h"
#include "support/document_fixtures.h"
#include "support/parse_refusal.h"
#include "support/temp_dir.h"
#include "support/xls_writer.h"

namespace kestrova::sidecar {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::TempDir;
using testing::XlsCell;
using testing::XlsTextRecord;
using testing::XlsxBook;

// The text goes in unescaped, so callers pass either plain text without < or &, or entity
// references meant to be parsed, as the &e; case does.
std::string inline_cell(const std::string& text) {
  return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `value` with its quotes escaped, for an attribute's value.
std::string quoted_attribute(const std::string& value) {
  std::string escaped;
  // Only double quotes are escaped, which is all the format codes here need: the quotes around N°
  // become &quot;.
  for (const char c : value) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  return escaped;
}

// A row of text cells, written inline.
std::string text_row(const std::vector<std::string>& cells) {
  std::string row = "<row>";
  for (const auto& cell : cells) row += inline_cell(cell);
  return row + "</row>";
}

// Row `n` of an invoice register: a client from the shared strings, an
// invoice number inline, six amounts.
std::string register_row(int n) {
  // r is one-based, so row n carries r=n+1. n % 3 picks shared string 0, 1 or 2 in the order
  // register_line's clients table expects. Column c holds n*10+c plus .5, so row 2 reads 20.5 to
  // 25.5.
  std::string row = "<row r=\"" + std::to_string(n + 1) + "\"><c t=\"s\"><v>" +
                    std::to_string(n % 3) + "</v></c>" + inline_cell("F-" + std::to_string(n));
  for (int column = 0; column < 6; ++column)
    row += "<c><v>" + std::to_string(n * 10 + column) + ".5</v></c>";
  return row + "</row>";
}

std::string register_line(int n) {
  const char* clients[] = {"Dubois", "Li Na", "Müller"};
  std::string line = std::string(clients[n % 3]) + "\tF-" + std::to_string(n);
  for (int column = 0; column < 6; ++column) line += "\t" + std::to_string(n * 10 + column) + ".5";
  return line;
}

// Splits at every newline and keeps the piece after the last one: "a\n" gives {"a", ""} and ""
// gives {""}. A trailing newline therefore shows up as an extra line in any count.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(XlsxReader, ReadsEveryRowOfAWorkbookOfTensOfThousandsOfRows) {
  // 32,000 rows of eight cells: well over a million elements, which a reader
  // holding the whole sheet as a tree refused.
  constexpr int kRows = 32'000;
  std::string rows;
  for (int n = 0; n < kRows; ++n) rows += register_row(n);
  TempDir dir;
  testing::write_xlsx(dir / "register.xlsx", {{{"Invoices", rows}},
                                              "<si><t>Dubois</t></si><si><t>Li Na</t></si>"
                                              "<si><r><t>Mül</t></r><r><t>ler</t></r></si>"});
  const ParseResult result = read_xlsx(dir / "register.xlsx");
  const std::vector<std::string> lines = lines_of(result.text);
  // One line for the sheet name plus one per row; a trailing newline would add an empty line and
  // fail here.
  ASSERT_EQ(lines.size(), kRows + 1u);
  EXPECT_EQ(lines[0], "Invoices");
  for (const int n : {0, 1, 2, 17'001, kRows - 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lines[n + 1], register_line(n));
  }
  EXPECT_EQ(result.metadata["truncated"], false);
  // rows_kept is written only when the text was cut.
  EXPECT_FALSE(result.metadata.contains("rows_kept"));
}

// A legacy xls, read as its own format, keeps to the budget as an xlsx does.
TEST(XlsxReader, KeepsTheRowsThatFitItsTextBudgetAndSaysSo) {
  const std::string first = "First\nrow1\t1\nrow2\t2\nrow3\t3";
  const std::string second = "Second\nlast row";
  struct Case {
    std::string name;
    size_t budget;
    std::string want_text;
    std::optional<size_t> want_rows_kept;  // nothing: not cut
  };
  // Worked budgets: first is 26 bytes, second 15. A budget of 25 cannot hold row3, so 2 rows are
  // kept. 29 fits the blank line but not "Second". 34 = 26 + 2 + 6 fits "Second" with no row under
  // it, so rows_kept stays 3. rows_kept counts data rows, not sheet-name lines.
  const Case cases[] = {
      {"everything fits", 1 << 20, first + "\n\n" + second, std::nullopt},
      {"exactly everything fits", first.size() + 2 + second.size(), first + "\n\n" + second,
       std::nullopt},
      {"cut inside a row", first.size() - 1, "First\nrow1\t1\nrow2\t2", 2},
      {"cut before the next sheet's name", first.size() + 3, first, 3},
      {"cut before the next sheet's rows", first.size() + 2 + 6, first + "\n\nSecond", 3},
      {"not even the first sheet's name", 3, "", 0},
  };
  TempDir dir;
  testing::write_xlsx(dir / "book.xlsx",
                      {{{"First", text_row({"row1", "1"}) + text_row({"row2", "2"}) +
                                      "<row><c/></row>" + text_row({"row3", "3"})},
                        {"Second", text_row({"last row"})}}});
  // The same workbook in the legacy format, its text in the cells' own records.
  const auto label = [](uint16_t row, const std::string& text) {
    return XlsCell{row, 0, text, 0, false, "", XlsTextRecord::kLabel};
  };
  testing::write_xls(dir / "book.xls", {{"First",
                                         {label(0, "row1"),
                                          {0, 1, 1.0},
                                          label(1, "row2"),
                                          {1, 1, 2.0},
                                          label(3, "row3"),
                                          {3, 1, 3.0}}},
                                        {"Second", {label(0, "last row")}}});
  for (const auto& c : cases)
    for (const char* file : {"book.xlsx", "book.xls"}) {
      SCOPED_TRACE(c.name + " in " + file);
      // Both files go through read_xlsx with the same budget and must give the same text and
      // metadata.
      const ParseResult result = read_xlsx(dir / file, c.budget);
      EXPECT_EQ(result.text, c.want_text);
      EXPECT_EQ(result.metadata["sheets"], ordered_json::parse(R"(["First","Second"])"));
      EXPECT_EQ(result.metadata["truncated"], c.want_rows_kept.has_value());
      if (c.want_rows_kept) {
        EXPECT_EQ(result.metadata["rows_kept"], *c.want_rows_kept);
        EXPECT_EQ(result.metadata["text_budget_bytes"], c.budget);
      }
    }
}

TEST(XlsxReader, ReadsASheetLargerThanAnyPartReadWholeUpToItsBudget) {
  // About 70 MB of sheet, past the 64 MB a part read whole may unpack to.
  std::string rows;
  // Rows are added until the sheet XML reaches 70 << 20 = 73,400,320 bytes.
  for (int n = 0; rows.size() < (size_t{70} << 20); ++n) rows += register_row(n);
  TempDir dir;
  testing::write_xlsx(dir / "big.xlsx", {{{"Invoices", rows}}, "<si><t>Dubois</t></si>"});
  const size_t budget = 1 << 20;
  const ParseResult result = read_xlsx(dir / "big.xlsx", budget);
  EXPECT_LE(result.text.size(), budget);
  // The cut falls at a row's end, so the text stops less than one register line short of the
  // budget.
  EXPECT_GT(result.text.size(), budget - 200);
  EXPECT_TRUE(result.text.starts_with("Invoices\nDubois\tF-0\t0.5\t1.5"));
  EXPECT_EQ(result.metadata["truncated"], true);
  // One line is the sheet name and every other line is a whole row, so rows_kept equals the lines
  // after it.
  EXPECT_EQ(result.metadata["rows_kept"], lines_of(result.text).size() - 1);
}

// A workbook in a format the parser does not read, or a file of another kind
// named .xlsx, is refused by the name of its format, not as a broken workbook.
TEST(XlsxReader, NamesTheFormatOfAWorkbookItDoesNotRead) {
  // The package relationships make a .bin part the main document; the three bytes in it only need
  // to exist.
  constexpr const char* kBinaryWorkbookRels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/>)"
      R"(</Relationships>)";
  struct Case {
    std::string name;
    std::string file;
    std::string want;
  };
  TempDir dir;
  testing::write_zip(dir / "binary.xlsx", {{"_rels/.rels", kBinaryWorkbookRels},
                                           {"xl/workbook.bin", std::string("\x83\x01\x00", 3)}});
  testing::write_file(dir / "comma.xlsx", "Month,Amount\nMarch,900.50\nApril,\"1,020.00\"\n");
  testing::write_file(dir / "semicolon.xlsx", "\xEF\xBB\xBFMois;Montant\r\nMars;900,50\r\n");
  testing::write_file(dir / "tabs.xlsx", "Month\tAmount\nMarch\t900.50\n");
  testing::write_file(dir / "note.xlsx", "Rent for March: 900.50\n");
  testing::write_file(dir / "junk.xlsx", std::string("\x01\x02\x03\x04\xFF", 5));
  // Content recognised as another format gets 415 and that format's name, with a byte order mark,
  // semicolons and CRLF still counted as CSV. Bytes matching nothing get 422.
  const Case cases[] = {
      {"binary workbook", "binary.xlsx",
       "415 the file is an Excel binary workbook (xlsb), a format the parser does not read"},
      {"CSV", "comma.xlsx",
       "415 the file is comma-separated text (CSV), a format the parser does not read"},
      {"CSV with semicolons and a byte order mark", "semicolon.xlsx",
       "415 the file is comma-separated text (CSV), a format the parser does not read"},
      {"tab-separated text", "tabs.xlsx",
       "415 the file is tab-separated text (TSV), a format the parser does not read"},
      {"one line of text", "note.xlsx",
       "415 the file is plain text, a format the parser does not read"},
      {"binary junk", "junk.xlsx", "422 the xlsx file cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_refusal(dir / c.file, "xlsx"), c.want);
  }
}

TEST(XlsxReader, RefusesSheetsBuiltToBlowUp) {
  struct Case {
    std::string name;
    testing::XlsxSheet sheet;
    std::string want;
  };
  // 80 << 20 = 83,886,080 spaces pack far past the 200-to-1 limit. The entity case would expand to
  // 100,000,000 bytes, yet the expected message is about the DOCTYPE itself. The third sheet
  // closes <c> with </row>.
  const Case cases[] = {
      {"a part packed tighter than any real sheet",
       {"Sheet", std::string(80 << 20, ' ')},
       "the xlsx file has a part that unpacks to more than 200 times its packed size"},
      {"an entity used many times",
       {"Sheet", "<row>" + inline_cell(repeated("&e;", 10'000)) + "</row>",
        "<!DOCTYPE worksheet [<!ENTITY e \"" + std::string(10'000, 'x') + "\">]>"},
       "the xlsx file declares a document type, which office files never do"},
      {"not XML", {"Sheet", "<row><c><v>1</v></row>"}, "the xlsx file cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_xlsx(dir / "bomb.xlsx", {{c.sheet}});
    EXPECT_EQ(parse_refusal(dir / "bomb.xlsx", "xlsx"), "422 " + c.want);
  }
}

TEST(XlsxReader, KeepsSheetsBuiltToBlowUpWithinItsBudget) {
  // Small files whose cells would each copy megabytes: a shared string named
  // by every cell of a row, a format of zeros alone padding every number.
  constexpr size_t kBudget = 1 << 20;
  constexpr int kCells = 400;
  const std::string real_row = text_row({"Loyers", "900"});
  struct Case {
    std::string name;
    XlsxBook book;
    std::string want;  // the text, then whether it was cut
  };
  XlsxBook shared_string{
      {{"Sheet", real_row + "<row>" + repeated("<c t=\"s\"><v>0</v></c>", kCells) + "</row>"}}};
  // The 3 << 20 = 3,145,728-byte string, copied into 400 cells, would reach 1,258,291,200 bytes
  // against the 256 MiB ceiling. The expected text keeps only the real row, since the next row
  // cannot fit the 1 MiB budget.
  shared_string.shared_strings = "<si><t>" + std::string(3 << 20, 'x') + "</t></si>";
  XlsxBook zeros{
      {{"Sheet", real_row + "<row>" + repeated("<c s=\"1\"><v>42</v></c>", kCells) + "</row>"}}};
  // Style 1 gives format 164, a code of 1,048,576 zeros. Each 42 is still expected as plain 42, a
  // 1,199-byte row, so truncated is false.
  zeros.styles = "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + std::string(1 << 20, '0') +
                 "\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>";
  std::string forty_twos = "42";
  for (int i = 1; i < kCells; ++i) forty_twos += "\t42";
  const Case cases[] = {
      {"one long shared string in every cell", shared_string, "Sheet\nLoyers\t900|true"},
      {"a format of a million zeros", zeros, "Sheet\nLoyers\t900\n" + forty_twos + "|false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_xlsx(dir / "bomb.xlsx", c.book);
    // The lambda returns only a bool, so the text and truncated flag, joined by |, pass out
    // through read.txt and are compared afterwards.
    const bool read = testing::runs_within_memory(size_t{256} << 20, [&] {
      const ParseResult result = read_xlsx(dir / "bomb.xlsx", kBudget);
      testing::write_file(dir / "read.txt",
                          result.text + "|" + result.metadata["truncated"].dump());
      return true;
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(testing::read_file(dir / "read.txt"), c.want);
  }
}

TEST(XlsxReader, CountsEveryKeptSharedStringAgainstItsBudget) {
  // Empty items hold no text, but each is a string object all the same: a
  // few megabytes of <si/> would otherwise make millions of them.
  constexpr size_t kBudget = 1024;
  TempDir dir;
  XlsxBook book{{{"Sheet", "<row><c t=\"s\"><v>0</v></c></row>"}}};
  // Against a 1024-byte budget, the 4096 empty items must count, so the text stops after its one
  // 12-byte row and truncated is true.
  book.shared_strings = "<si><t>Dubois</t></si>" + repeated("<si/>", 4 * kBudget);
  testing::write_xlsx(dir / "empties.xlsx", book);
  const ParseResult result = read_xlsx(dir / "empties.xlsx", kBudget);
  EXPECT_EQ(result.text, "Sheet\nDubois");
  EXPECT_EQ(result.metadata["truncated"], true);
  EXPECT_EQ(result.metadata["rows_kept"], 1);
}

TEST(XlsxReader, ReadsAWorkbookThatNamesSharedStringsItDoesNotHold) {
  TempDir dir;
  XlsxBook book{{{"Loyers", text_row({"Mars", "payé"}) + "<row><c t=\"s\"><v>0</v></c>"
                                                         "<c><v>900</v></c></row>"}}};
  // The shared-string cell points at a part the package does not hold. The expected reply drops
  // that cell, so the row reads 900 with no leading tab, read through handle_parse's
  // reply["text"].
  book.names_absent_parts = true;
  testing::write_xlsx(dir / "sample.xlsx", book);
  const ordered_json reply =
      handle_parse({{"file_path", (dir / "sample.xlsx").string()}, {"file_type", "xlsx"}});
  EXPECT_EQ(reply["text"], "Loyers\nMars\tpayé\n900");
}

TEST(XlsxReader, ShowsTimesDurationsAndFixedDigitsAsTheirCellsDo) {
  struct Case {
    std::string name;
    int format_id;
    std::string code;  // for a custom format
    std::string value;
    std::string want;
  };
  // Worked values: 0.0234375 days is 33.75 minutes, shown as 33:45. 45000.75 leaves three quarters
  // of a day, 18:00:00. 41.6 rounds to 42 before padding. The quoted N° prefix does not appear in
  // the expected text.
  const Case cases[] = {
      {"built-in h:mm on a date and time", 20, "", "23459.041666666668", "01:00"},
      {"custom h:mm:ss on a date and time", 164, "h:mm:ss", "45000.75", "18:00:00"},
      {"elapsed hours", 165, "[h]:mm", "1.145833333333333", "27:30"},
      {"built-in elapsed hours with seconds", 46, "", "1.145833333333333", "27:30:00"},
      {"elapsed minutes", 166, "[mm]:ss", "0.0234375", "33:45"},
      {"fixed digits", 167, "000000", "42", "000042"},
      {"fixed digits after quoted text", 168, "\"N° \"00000", "7501", "07501"},
      {"fixed digits round what they hide", 167, "000000", "41.6", "000042"},
      {"more digits than the format asks", 167, "000000", "1234567", "1234567"},
  };
  // cellXfs entry 0 is the default, so case i uses style i + 1. Built-in ids such as 20 and 46 get
  // no numFmt entry.
  std::string formats, styles = "<xf numFmtId=\"0\"/>", rows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (!c.code.empty())
      formats += "<numFmt numFmtId=\"" + std::to_string(c.format_id) + "\" formatCode=\"" +
                 quoted_attribute(c.code) + "\"/>";
    styles += "<xf numFmtId=\"" + std::to_string(c.format_id) + "\"/>";
    rows += "<row>" + inline_cell(c.name) + "<c s=\"" + std::to_string(i + 1) + "\"><v>" + c.value +
            "</v></c></row>";
  }
  TempDir dir;
  XlsxBook book{{{"Formats", rows}}};
  book.styles = "<numFmts>" + formats + "</numFmts><cellXfs>" + styles + "</cellXfs>";
  testing::write_xlsx(dir / "formats.xlsx", book);
  const std::vector<std::string> lines = lines_of(read_xlsx(dir / "formats.xlsx").text);
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(lines[i + 1], cases[i].name + "\t" + cases[i].want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
