#include "sidecar/parse/xls_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"
#include "support/xls_writer.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;
using testing::XlsCell;
using testing::XlsError;

TEST(XlsReader, ShowsFormulaResultsBooleansAndNumbersAsTheirCellsDo) {
  struct Case {
    std::string name;
    XlsCell cell;  // its row is set from its place in the table
    std::string want;
  };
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
    cell.row = static_cast<uint16_t>(cells.size() / 2);
    cells.push_back({cell.row, 0, std::string(c.name)});
    cell.column = 1;
    cells.push_back(cell);
  }
  TempDir dir;
  testing::write_xls(dir / "book.xls", {{"Ages", cells}});
  std::istringstream lines(read_xls(dir / "book.xls").text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Ages");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::getline(lines, line);
    EXPECT_EQ(line, c.name + "\t" + c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
