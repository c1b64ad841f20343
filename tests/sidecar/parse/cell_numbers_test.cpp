/*
 * Checks how cell numbers become text: shortest_number_text alone, and number_as_shown given a
 * format id and code and a flag that is true only for the case whose dates count from 1904. Every
 * case runs under SCOPED_TRACE, so a failure names it.
 */
#include "sidecar/parse/cell_numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestrova::sidecar {
namespace {

// Each double gives the shortest decimal that reads back as the same double: 0.1 + 0.2 is not the
// double nearest 0.3, so it needs 17 digits, and -0.0 prints as 0.
TEST(CellNumbers, WritesEachNumberInTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    std::string want;
  };
  const Case cases[] = {
      {0.83907639999999994, "0.8390764"},  // as a file stores 0.8390764
      {2.1211775296413049E-2, "0.02121177529641305"},
      {0.1 + 0.2, "0.30000000000000004"},  // a double of its own, not 0.3
      {42407, "42407"},
      {-12.5, "-12.5"},
      {1e21, "1e+21"},
      {-0.0, "0"},
      {1e9, "1000000000"},
      {0.00002, "0.00002"},
      {1.5e-7, "1.5e-07"},
      {123456789012345680, "1.2345678901234568e+17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(shortest_number_text(c.value), c.want);
    // An empty format gives the same text, so General falls back to the shortest form.
    EXPECT_EQ(number_as_shown(c.value, {}, false), c.want);
  }
}

TEST(CellNumbers, ShowsPercentagesDatesAndTimesByTheirFormat) {
  struct Case {
    std::string name;
    double value;
    // The format's id and code apart: GCC 12 at -O3 takes the strings of
    // formats nested in a table of cases for uninitialised.
    int format_id;
    std::string format_code;
    std::string want;
  };
  // Worked values: 42407 is 2016-02-07; 0.4375 of a day is 10:30; 10:29:50 rounds up to 10:30
  // under h:mm; 1.5 days under [h]:mm is 36:00; 0.9999999 rounds to 00:00. A quoted % is plain
  // text, so 0.5 is not scaled, and forty zeros pad to only thirty digits.
  const Case cases[] = {
      {"built-in 0%", 0.25, 9, "", "25%"},
      {"built-in 0.00%", 0.125, 10, "", "12.50%"},
      {"custom with one decimal", 0.07, 164, "0.0%", "7.0%"},
      {"custom, negative section apart", -0.5, 165, "0.00%;[Red]-0.00%", "-50.00%"},
      {"a quoted percent sign is text", 0.5, 166, "0.0\" %\"", "0.5"},
      {"built-in date", 42407, 14, "", "2016-02-07"},
      {"custom date from 1904", 0, 167, "dd/mm/yyyy", "1904-01-01"},
      {"a number past any date stays a number", 1e9, 14, "", "1000000000"},
      {"a number format keeps the shortest form", 0.83907639999999994, 4, "", "0.8390764"},
      {"built-in h:mm", 0.4375, 20, "", "10:30"},
      {"built-in h:mm:ss", 0.4375 + 5.0 / 86400, 21, "", "10:30:05"},
      {"custom time with seconds", 0.75, 168, "hh:mm:ss", "18:00:00"},
      {"a minute rounded up carries into the hour", 0.4375 - 10.0 / 86400, 20, "", "10:30"},
      {"a duration past one day counts every hour", 1.5, 169, "[h]:mm", "36:00"},
      {"the time of day of a date and time", 23459.041666666668, 20, "", "01:00"},
      {"a time rounded up to midnight", 0.9999999, 20, "", "00:00"},
      {"a negative time stays a number", -0.5, 20, "", "-0.5"},
      {"zeros alone fix the digits", 42, 171, "000000", "000042"},
      {"fixed digits of a negative number", -42, 171, "000000", "-000042"},
      {"zeros past thirty pad no more", 42, 171, std::string(40, '0'), std::string(28, '0') + "42"},
      {"a code longer than any a spreadsheet writes shows General", 42, 171, std::string(2000, '0'),
       "42"},
      {"month-and-minute codes without d or y are no time", 0.5, 170, "mm", "0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // format_id == 167 sets the flag only for the 1904 case, where 0 days is 1904-01-01.
    EXPECT_EQ(number_as_shown(c.value, {c.format_id, c.format_code}, c.format_id == 167), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
