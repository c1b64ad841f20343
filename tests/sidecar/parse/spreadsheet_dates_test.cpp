#include "sidecar/parse/spreadsheet_dates.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace kestrova::sidecar {
namespace {

TEST(SpreadsheetDates, TellsDateFormatsFromNumberAndTimeFormats) {
  struct Case {
    int id;
    std::string code;
    bool date;
  };
  const Case cases[] = {
      {14, "", true},   // built-in m/d/yy
      {22, "", true},   // built-in m/d/yy h:mm
      {57, "", true},   // built-in East Asian year and month
      {0, "", false},   // General
      {4, "", false},   // #,##0.00
      {20, "", false},  // built-in h:mm, a time of day only
      {164, "yyyy\\-mm\\-dd", true},
      {165, "[$-409]d-mmm-yy;@", true},
      {166, "dd/mm/yyyy hh:mm", true},
      {167, "mm:ss", false},  // minutes, not months
      {168, "[h]:mm", false},
      {169, "\"day\" 0", false},  // the d is quoted text
      {170, "[Red]#,##0", false},
      {171, "0.00\\d", false},  // an escaped character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.code);
    EXPECT_EQ(is_date_format(c.id, c.code), c.date);
  }
}

TEST(SpreadsheetDates, TurnsSerialsIntoCalendarDates) {
  struct Case {
    double serial;
    bool from_1904;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {42407, false, "2016-02-07"},
      {42379, false, "2016-01-10"},
      {1, false, "1900-01-01"},
      {59, false, "1900-02-28"},
      {61, false, "1900-03-01"},  // after the 29 February 1900 that the count invented
      {0, false, std::nullopt},
      {0, true, "1904-01-01"},
      {1, true, "1904-01-02"},
      {40945, true, "2016-02-07"},
      {42407.75, false, "2016-02-07 18:00"},
      {2958465, false, "9999-12-31"},
      {2958466, false, std::nullopt},
      {-3, false, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.serial) + (c.from_1904 ? " from 1904" : ""));
    EXPECT_EQ(serial_date_text(c.serial, c.from_1904), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
