/*
 * Checks decimal_text against fixed printf-style roundings. The whole table is repeated under the
 * C, a French and a Turkish locale, so the separator must stay a point whichever locale is in
 * force.
 */
#include "utils/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/scoped_locale.h"

namespace kestrova {
namespace {

TEST(DecimalText, RoundsAsPrintfDoesWithAPointUnderAnyLocale) {
  struct Case {
    double value;
    int decimals;
    std::string want;
  };
  const Case cases[] = {
      {2.5, 1, "2.5"},
      {1048575 / 1024.0, 1, "1024.0"},
      {0.25, 1, "0.2"},  // a tie, to the even digit
      {0.35, 1, "0.3"},  // just below a tie in binary
      {2.5, 0, "2"},
      {-1.005, 2, "-1.00"},
      {std::ldexp(1, 200), 2, "1606938044258990275541962092341162602522202993782792835301376.00"},
      {0.1, 30, "0.100000000000000005551115123126"},
  };
  for (const char* locale : {"C", testing::kFrenchLocale, testing::kTurkishLocale}) {
    const testing::ScopedLocale scoped(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.want);
      EXPECT_EQ(decimal_text(c.value, c.decimals), c.want);
    }
  }
}

}  // namespace
}  // namespace kestrova
