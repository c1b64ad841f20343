#pragma once
// Calendar dates as the reminders store them: "%Y-%m-%d" texts, which compare
// in date order. Years are read with exactly four digits, months and days
// with one or two; nothing else (no sign, no space) is accepted.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "utils/time.h"

namespace kestrova {

// The date `text` names in the stored form "%Y-%m-%d", or nothing.
std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

// Reads a date the user typed: every "/" counts as "-", then "%Y-%m-%d",
// "%d-%m-%Y" and "%m-%d-%Y" are tried in that order and the first that names
// a real date wins. Answers it as "%Y-%m-%d", or nothing.
std::optional<std::string> parse_due_date(std::string_view text);

std::string format_iso_date(std::chrono::year_month_day date);

// The machine's local calendar date of `t`, under the current `TZ`.
std::chrono::year_month_day local_date(Clock::time_point t);

}  // namespace kestrova
