/*
 * Tests the UTC time formatters with TZ set to a zone 14 hours ahead, so any use of local time
 * would show. format_rfc3339 writes no fraction for a whole second and otherwise 3, 6 or 9 digits,
 * the fewest that are exact, always ending in +00:00. The texts must sort in time order, and
 * now_rfc3339 must give that form. format_utc_date gives the UTC calendar day, and both formatters
 * keep the right year past 2262.
 */
#include "utils/time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

sys_time<nanoseconds> at(year_month_day day, nanoseconds since_midnight) {
  // sys_days is midnight UTC of the day, so the offset is read as UTC time.
  return sys_days{day} + since_midnight;
}

// The zone of the machine must not matter: run with one far from UTC.
class UtcTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous TZ is kept so TearDown can restore it, or unset it if there was none.
    if (const char* tz = getenv("TZ")) saved_tz_ = tz;
    // A POSIX TZ offset counts west of UTC, so -14 puts local time 14 hours ahead.
    setenv("TZ", "KIR-14", 1);
    // tzset makes the C library read the changed TZ; without it the old zone could stay in use.
    tzset();
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(UtcTime, FormatsWithTheFewestExactFractionDigits) {
  struct Case {
    std::string_view name;
    sys_time<nanoseconds> t;
    std::string_view want;
  };
  const auto day = 2024y / March / 5;
  const auto noonish = 13h + 4min + 5s;
  // The fraction grows in steps of three digits: 100 ms prints as .100, not .1, and 120 µs needs
  // six digits, .000120.
  const Case cases[] = {
      {"epoch", sys_time<nanoseconds>{}, "1970-01-01T00:00:00+00:00"},
      {"whole second", at(day, noonish), "2024-03-05T13:04:05+00:00"},
      {"millis", at(day, noonish + 123ms), "2024-03-05T13:04:05.123+00:00"},
      {"tenth keeps three digits", at(day, noonish + 100ms), "2024-03-05T13:04:05.100+00:00"},
      {"micros", at(day, noonish + 123456us), "2024-03-05T13:04:05.123456+00:00"},
      {"micros below a milli", at(day, noonish + 120us), "2024-03-05T13:04:05.000120+00:00"},
      {"nanos", at(day, noonish + 123456789ns), "2024-03-05T13:04:05.123456789+00:00"},
      {"one nano", at(day, noonish + 1ns), "2024-03-05T13:04:05.000000001+00:00"},
      {"last nano of a leap day", at(2024y / February / 29, 24h - 1ns),
       "2024-02-29T23:59:59.999999999+00:00"},
      {"past 2038", at(2100y / December / 31, 23h + 59min + 59s + 500ms),
       "2100-12-31T23:59:59.500+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_rfc3339(c.t), c.want);
  }
}

TEST_F(UtcTime, TextsCompareInTimeOrder) {
  const auto s = at(2024y / March / 5, 13h + 4min + 5s);
  // The ordering holds only because '+' sorts before '.' and before '0'. A whole second "05+00:00"
  // precedes "05.000000001+00:00", and ".100+" precedes ".100000001+". The last nanosecond
  // "05.999999999" still precedes "06+00:00".
  const sys_time<nanoseconds> ascending[] = {
      s,         s + 1ns,   s + 1us,         s + 1ms, s + 100ms, s + 100ms + 1ns,
      s + 120ms, s + 500ms, s + 999999999ns, s + 1s};
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(format_rfc3339(ascending[i - 1]), format_rfc3339(ascending[i]));
  }
}

TEST_F(UtcTime, NowIsTheCurrentInstantInTheStoredForm) {
  // The reads before and after bracket now_rfc3339, and plain string comparison works because of
  // the ordering shown above.
  const std::string before = format_rfc3339(Clock::now());
  const std::string now = now_rfc3339();
  const std::string after = format_rfc3339(Clock::now());
  EXPECT_TRUE(std::regex_match(
      now, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)")))
      << now;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST_F(UtcTime, DateIsTheUtcCalendarDay) {
  struct Case {
    std::string_view name;
    Clock::time_point t;
    std::string_view want;
  };
  // With local time 14 hours ahead, the last microsecond of 29 February would fall on 1 March
  // locally, so these dates catch any local conversion.
  const Case cases[] = {
      {"epoch", Clock::time_point{}, "1970-01-01"},
      {"last micro of a leap day", sys_days{2024y / February / 29} + 24h - 1us, "2024-02-29"},
      {"first instant of a year", sys_days{2000y / January / 1}, "2000-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_utc_date(c.t), c.want);
  }
}

// A count of nanoseconds in 64 bits ends in April 2262 and wraps to 1677: a
// clock read then would date everything in the past.
TEST_F(UtcTime, InstantsPastTheYear2262KeepTheirYear) {
  struct Case {
    std::string_view name;
    Clock::time_point t;
    std::string_view stamp;
    std::string_view date;
  };
  const Case cases[] = {
      {"day after the wrap", sys_days{2262y / April / 12}, "2262-04-12T00:00:00+00:00",
       "2262-04-12"},
      {"2300 with micros", sys_days{2300y / March / 29} + 10h + 250us,
       "2300-03-29T10:00:00.000250+00:00", "2300-03-29"},
      {"year 9999", sys_days{9999y / December / 31} + 23h + 59min + 59s,
       "9999-12-31T23:59:59+00:00", "9999-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_rfc3339(c.t), c.stamp);
    EXPECT_EQ(format_utc_date(c.t), c.date);
    // to_time_t must equal the floored count of whole seconds, with no wrap even far past 2262.
    EXPECT_EQ(Clock::to_time_t(c.t), floor<seconds>(c.t).time_since_epoch().count());
  }
  // The current time must sort before 2262. A wrap to 1677 would put the later instant first.
  EXPECT_LT(format_rfc3339(Clock::now()), format_rfc3339(cases[0].t));
}

}  // namespace
}  // namespace kestrova
