#pragma once
// Time as this system stores it: RFC 3339 in UTC with the offset "+00:00"
// (never "Z"), no fraction for a whole second, otherwise the fewest of 3, 6
// or 9 fraction digits that hold the instant exactly. Texts of this one form
// compare in time order.
#include <chrono>
#include <string>

namespace kestrova {

using Clock = std::chrono::system_clock;

std::string format_rfc3339(Clock::time_point t);
std::string now_rfc3339();

// The UTC calendar date of `t` as "%Y-%m-%d".
std::string format_utc_date(Clock::time_point t);

}  // namespace kestrova
