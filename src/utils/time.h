#pragma once
// Time as this system stores it: RFC 3339 in UTC with the offset "+00:00"
// (never "Z"), no fraction for a whole second, otherwise the fewest of 3, 6
// or 9 fraction digits that hold the instant exactly. Texts of this one form
// compare in time order.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace kestrova {

// The wall clock. The standard one counts nanoseconds in 64 bits, which wrap
// in April 2262 to 1677 and turn every later date into one of the past;
// microseconds reach hundreds of thousands of years either way.
struct Clock {
  using rep = std::int64_t;
  using period = std::micro;
  using duration = std::chrono::microseconds;
  using time_point = std::chrono::sys_time<duration>;
  static constexpr bool is_steady = false;

  static time_point now() noexcept;
  // Whole seconds since the epoch, rounded down.
  static std::time_t to_time_t(time_point t) noexcept;
};

namespace time_detail {
std::string format_rfc3339(std::chrono::sys_days day, std::chrono::nanoseconds since_midnight);
}  // namespace time_detail

// Any precision down to nanoseconds; the day is split off first, so the
// count of nanoseconds never spans more than one day.
template <class Duration>
std::string format_rfc3339(std::chrono::sys_time<Duration> t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  return time_detail::format_rfc3339(day, std::chrono::floor<std::chrono::nanoseconds>(t - day));
}

std::string now_rfc3339();

// The UTC calendar date of `t` as "%Y-%m-%d".
std::string format_utc_date(Clock::time_point t);

}  // namespace kestrova
