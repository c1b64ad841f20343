/*
 * Tests the sidecar's bearer-token check and how the token is taken from the environment.
 */
#include "sidecar/auth.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace kestrova::sidecar {
namespace {

TEST(SidecarAuth, AdmitsOnlyTheBearerOfTheWholeToken) {
  struct Case {
    std::string name;
    std::string authorization;
    std::string token;
    bool want;
  };
  // The scheme word is matched in any case, while the token must match exactly and entirely. An
  // expected token that is empty refuses every header, including a bare "Bearer ".
  const Case cases[] = {
      {"the token", "Bearer s3cret", "s3cret", true},
      {"scheme in any case", "bearer s3cret", "s3cret", true},
      {"no header", "", "s3cret", false},
      {"wrong token", "Bearer s3cre7", "s3cret", false},
      {"a prefix of it", "Bearer s3cr", "s3cret", false},
      {"more than it", "Bearer s3crets", "s3cret", false},
      {"another scheme", "Basic s3cret", "s3cret", false},
      {"the bare token", "s3cret", "s3cret", false},
      {"an empty token admits nobody", "Bearer ", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(authorizes(c.authorization, c.token), c.want);
  }
}

TEST(SidecarAuth, TakesTheTokenFromTheEnvironmentOnlyWhenSet) {
  struct Case {
    std::string name;
    std::optional<std::string> value;
    std::optional<std::string> want;
  };
  // An empty variable counts the same as an unset one, so an empty token is never enabled.
  const Case cases[] = {{"set", "abc123", "abc123"},
                        {"empty", "", std::nullopt},
                        {"unset", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets or unsets the variable for this iteration only and restores it when the case ends.
    testing::ScopedEnv env(kTokenVariable, c.value);
    EXPECT_EQ(token_from_environment(), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
