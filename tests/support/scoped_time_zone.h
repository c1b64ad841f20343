#pragma once
// Fixes the process's local time zone for the object's lifetime, for the C
// library and the database's 'localtime' alike, then puts the old one back.
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace kestrova::testing {

// Zones a whole day apart: at any instant their calendar dates differ, so a
// date taken in the wrong zone (or in UTC) shows in one of them.
inline constexpr const char* kZoneAheadOfUtc = "<+14>-14";
inline constexpr const char* kZoneBehindUtc = "<-12>+12";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& posix_tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> tz_;
};

}  // namespace kestrova::testing
