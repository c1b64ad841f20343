/*
 * Tests the naming of files written into one export folder. numbered_name puts " (k)" before the
 * last dot when k is above 1, and safe_base_name turns any given name into a single folder entry.
 * ExportNames::next makes each name safe and then numbers it by how often that exact name has
 * already been handed out.
 */
#include "services/export_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::services {
namespace {

TEST(ExportNames, NamesakesAreNumberedBeforeTheLastDot) {
  struct Case {
    std::string_view filename;
    int k;
    std::string_view want;
  };
  // With k equal to 1 the name is unchanged; ".env" has its only dot first, so the number goes
  // before it and the stem is empty; with no dot the number is appended.
  const Case cases[] = {
      {"report.pdf", 1, "report.pdf"},     {"report.pdf", 2, "report (2).pdf"},
      {"report.pdf", 3, "report (3).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 2, "README (2)"},         {".env", 2, " (2).env"},
      {"file.", 2, "file (2)."},           {"", 2, " (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filename) + " #" + std::to_string(c.k));
    EXPECT_EQ(numbered_name(c.filename, c.k), c.want);
  }
}

TEST(ExportNames, EveryNameStaysOneEntryOfTheFolder) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  // Slashes, backslashes and NUL each become '_'; "." and ".." become the same number of
  // underscores, and an empty name becomes "_", while "..." is kept because it is not a special
  // entry.
  const Case cases[] = {
      {"scan.pdf", "scan.pdf"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b.pdf", "a_b.pdf"},
      {std::string_view("a\0b", 3), "a_b"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"...", "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_base_name(c.name), c.want);
  }
}

TEST(ExportNames, CountsEachExactNameInTurn) {
  ExportNames names;
  std::vector<std::string> got;
  for (const char* filename :
       {"report.pdf", "README", "Report.pdf", "report.pdf", "README", "report.pdf", "a/b"})
    got.push_back(names.next(filename));
  // Counting is case-sensitive, so "Report.pdf" is a first use, and "a/b" is made safe to "a_b"
  // before it is counted.
  EXPECT_EQ(got, (std::vector<std::string>{"report.pdf", "README", "Report.pdf", "report (2).pdf",
                                           "README (2)", "report (3).pdf", "a_b"}));
}

}  // namespace
}  // namespace kestrova::services
