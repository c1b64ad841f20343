/*
 * Sets TZ through ScopedEnv, then tzset makes the C library read it again.
 */
#include "support/scoped_time_zone.h"

#include <time.h>

namespace kestrova::testing {

ScopedTimeZone::ScopedTimeZone(const std::string& posix_tz) {
  tz_.emplace("TZ", posix_tz);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // Reset before tzset so the old TZ is back when it is read.
  tz_.reset();
  tzset();
}

}  // namespace kestrova::testing
