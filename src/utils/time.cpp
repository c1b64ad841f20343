/*
 * Formats instants as RFC 3339 text in UTC and reads the wall clock at microsecond precision. The
 * header's template splits an instant into its day and the nanoseconds since midnight.
 * format_rfc3339 here then joins the date, the clock time, the shortest exact fraction and the
 * fixed offset.
 */
#include "utils/time.h"

#include <time.h>

#include <cstdio>

namespace kestrova {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;

std::string format_date(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char text[16];
  // Years are padded to four digits, so years up to 9999 sort as text.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// "" for a whole second, else "." and the fewest of 3, 6 or 9 digits that are exact.
std::string format_fraction(long long nanos) {
  if (nanos == 0) return {};
  char text[24];  // room for any long long, though `nanos` stays under a second
  // Some worked values: 120000000 ns gives ".120", 2000 gives ".000002", and 1500 gives
  // ".000001500".
  if (nanos % 1'000'000 == 0) {
    std::snprintf(text, sizeof text, ".%03lld", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    std::snprintf(text, sizeof text, ".%06lld", nanos / 1'000);
  } else {
    std::snprintf(text, sizeof text, ".%09lld", nanos);
  }
  return text;
}

}  // namespace

Clock::time_point Clock::now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Flooring to microseconds drops the clock's last three nanosecond digits.
  return time_point(std::chrono::seconds(now.tv_sec) +
                    std::chrono::floor<duration>(nanoseconds(now.tv_nsec)));
}

std::time_t Clock::to_time_t(time_point t) noexcept {
  return static_cast<std::time_t>(
      std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

std::string time_detail::format_rfc3339(std::chrono::sys_days day, nanoseconds since_midnight) {
  // since_midnight is under one day, so hours stay within 0 to 23.
  const std::chrono::hh_mm_ss hms{since_midnight};
  char clock[16];
  std::snprintf(clock, sizeof clock, "T%02d:%02d:%02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return format_date(day) + clock + format_fraction(hms.subseconds().count()) + "+00:00";
}

std::string now_rfc3339() { return format_rfc3339(Clock::now()); }

std::string format_utc_date(Clock::time_point t) {
  return format_date(std::chrono::floor<days>(t));
}

}  // namespace kestrova
