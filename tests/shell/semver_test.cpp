/*
 * Tests parse_semver and compare_semver. Valid strings, which may carry a leading "v", must order
 * by semantic version precedence in both directions. Anything else that is not a strict version
 * must fail to parse. The order helper parses both sides, then compares them.
 */
#include "shell/semver.h"

#include <gtest/gtest.h>

namespace kestrova::shell {
namespace {

std::strong_ordering order(std::string_view a, std::string_view b) {
  const auto va = parse_semver(a);
  const auto vb = parse_semver(b);
  // Both sides must parse, or the test records a failure.
  EXPECT_TRUE(va && vb);
  return compare_semver(*va, *vb);
}

TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    std::string_view lower;
    std::string_view higher;
  };
  // Numeric parts compare as numbers, so 9 < 10. A pre-release ranks below its release, and a
  // shorter identifier list ranks below a longer one with the same start. Numeric identifiers rank
  // below alphanumeric ones and compare by value even past 64 bits.
  const Case cases[] = {
      {"1.1.6", "1.1.7"},
      {"1.9.0", "1.10.0"},
      {"0.99.99", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-1000", "1.0.0-99999999999999999999999"},
      {"1.0.0-999", "1.0.0-a"},
      {"v1.1.6", "1.2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + std::string(c.higher));
    EXPECT_EQ(order(c.lower, c.higher), std::strong_ordering::less);
    EXPECT_EQ(order(c.higher, c.lower), std::strong_ordering::greater);
  }
}

TEST(SemVer, IgnoresBuildMetadataAndTheTagPrefix) {
  EXPECT_EQ(order("1.2.3+build.1", "1.2.3+build.2"), std::strong_ordering::equal);
  EXPECT_EQ(order("v1.2.3", "1.2.3"), std::strong_ordering::equal);
}

TEST(SemVer, RefusesWhatIsNotAStrictVersion) {
  // The refused forms cover leading zeros, missing or extra parts, empty identifiers, characters
  // outside the allowed set, surrounding spaces, a doubled prefix, a sign, path characters and a
  // major of 2^64, one more than a uint64 holds.
  for (std::string_view text :
       {"", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.3+a_b", " 1.2.3", "1.2.3 ", "vv1.2.3", "-1.2.3", "18446744073709551616.0.0",
        "../1.2.3", "1.2.3-a/b"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

}  // namespace
}  // namespace kestrova::shell
