/*
 * Table-driven checks of date handling. parse_due_date accepts year-first, day-first and
 * month-first text and writes it year first, while parse_iso_date takes only the stored form.
 * local_date is checked under time zones forced per case, and format_iso_date is checked to
 * zero-pad each field.
 */
#include "utils/calendar_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_time_zone.h"

namespace kestrova {
namespace {

using namespace std::chrono;
using testing::ScopedTimeZone;

TEST(ParseDueDate, ReadsTheThreeFormsInOrderAndWritesYearFirst) {
  struct Case {
    std::string_view text;
    std::optional<std::string> want;
  };
  // For example, "05/06/2025" reads as 5 June day first and as 6 May month first. Both are dates,
  // so the day-first reading, 2025-06-05, is expected. Leading or trailing spaces, signs, times
  // and missing or extra parts all give no date.
  const Case cases[] = {
      {"2025-12-31", "2025-12-31"},
      {"2025/12/31", "2025-12-31"},
      {"2025-2-3", "2025-02-03"},
      {"31/12/2025", "2025-12-31"},
      {"31-12-2025", "2025-12-31"},
      // Day first wins whenever both readings are dates.
      {"05/06/2025", "2025-06-05"},
      // 31 is no month, so the day-first reading fails and month first is tried.
      {"12/31/2025", "2025-12-31"},
      {"2024-02-29", "2024-02-29"},
      {"2025-02-29", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"30/02/2025", std::nullopt},
      {"13/13/2025", std::nullopt},
      {"2025-00-10", std::nullopt},
      // Two-digit years are refused rather than read as the year 0025.
      {"05/06/25", std::nullopt},
      {"25-06-05", std::nullopt},
      {"02025-01-01", std::nullopt},
      {" 2025-12-31", std::nullopt},
      {"2025-12-31 ", std::nullopt},
      {"+2025-01-01", std::nullopt},
      {"2025-12-31T00:00:00", std::nullopt},
      {"2025-12", std::nullopt},
      {"2025-12-31-01", std::nullopt},
      {"20251231", std::nullopt},
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) {
    // Tags any failing expectation with the input text, so a failure names its row.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_due_date(c.text), c.want);
  }
}

TEST(ParseIsoDate, AcceptsOnlyTheStoredForm) {
  EXPECT_EQ(parse_iso_date("2025-01-02"), year_month_day(2025y / January / 2));
  EXPECT_EQ(parse_iso_date("2025/01/02"), std::nullopt);
  EXPECT_EQ(parse_iso_date("1/2/2025"), std::nullopt);
  EXPECT_EQ(parse_iso_date("02-01-2025"), std::nullopt);
  EXPECT_EQ(parse_iso_date("2025-02-31"), std::nullopt);
}

TEST(LocalDate, FollowsTheTimeZoneInForce) {
  const auto noon = sys_days(2025y / March / 10) + 12h;
  // This is 23:00 UTC on 9 March. A zone an hour or more ahead moves it into 10 March, and a zone
  // more than twelve hours ahead moves noon into 11 March, as the first case expects.
  const auto late_evening_before = noon - 13h;
  struct Case {
    const char* zone;
    year_month_day at_noon;
    year_month_day at_late_evening_before;
  };
  const Case cases[] = {
      {testing::kZoneAheadOfUtc, 2025y / March / 11, 2025y / March / 10},
      {"UTC0", 2025y / March / 10, 2025y / March / 9},
      {testing::kZoneBehindUtc, 2025y / March / 10, 2025y / March / 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    // The zone is set for one case only; the guard is destroyed at the end of each pass of the
    // loop.
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(local_date(noon), c.at_noon);
    EXPECT_EQ(local_date(late_evening_before), c.at_late_evening_before);
  }
}

TEST(FormatIsoDate, PadsEveryField) {
  EXPECT_EQ(format_iso_date(2025y / January / 2), "2025-01-02");
  // Year 33 is padded to four digits, just as the month and day are padded to two.
  EXPECT_EQ(format_iso_date(year(33) / December / 31), "0033-12-31");
}

}  // namespace
}  // namespace kestrova
