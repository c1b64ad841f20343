/*
 * Checks the bridge's token and request-origin helpers with table-driven cases. The token comes
 * from KESTROVA_BRIDGE_TOKEN when that holds a value, and otherwise is drawn fresh. Values with
 * characters an address or cookie would change are refused, and tokens match only when whole. The
 * Bearer scheme is read in any case, and only the loopback names on the bridge's own port count as
 * its host or origin. EnvVar limits each environment change to one case, so no case sees another's
 * variable.
 */
#include "shell/bridge_auth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova::shell {
namespace {

// Sets or clears an environment variable for its lifetime, then restores it.
class EnvVar {
 public:
  // Saves the current value before changing it, so the destructor can put back exactly what was
  // there, including the variable being absent.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The pointer from getenv may be invalidated by the setenv below, so the old value is copied
    // into a string before anything is changed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the EnvVar; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Also true for an empty string, since find_first_not_of finds nothing to reject; the length check
// beside each call rules that case out.
bool is_lower_hex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(BridgeToken, ComesFromTheEnvironmentOrElseTheRandomSource) {
  struct Case {
    std::string_view name;
    std::optional<std::string> env;
    std::optional<std::string> want;  // nothing: a fresh random token
  };
  // An empty value must behave like an unset one: both yield a random token, never an empty one.
  const Case cases[] = {
      {"unset", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"set", "e2e-Token_1.0~", "e2e-Token_1.0~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar env("KESTROVA_BRIDGE_TOKEN", c.env);
    const std::string token = default_bridge_token();
    if (c.want) {
      EXPECT_EQ(token, *c.want);
      continue;
    }
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(is_lower_hex(token)) << token;
    // A second call must differ from the first, so a token is drawn anew on each call rather than
    // kept between calls.
    EXPECT_NE(token, default_bridge_token());
  }
}

TEST(BridgeToken, RefusesCharactersAnAddressOrCookieWouldChange) {
  // Each value holds a space, ';', '=', '%' or non-ASCII bytes.
  for (std::string_view bad : {"two words", "semi;colon", "a=b", "per%cent", "caf\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EnvVar env("KESTROVA_BRIDGE_TOKEN", std::string(bad));
    EXPECT_THROW(default_bridge_token(), std::invalid_argument);
  }
  // Checked directly because an empty environment value is replaced by a random token and so never
  // reaches the refusal.
  EXPECT_THROW(check_bridge_token(""), std::invalid_argument);
}

TEST(BridgeToken, MatchesOnlyTheWholeToken) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  // The prefix cases run in both directions, so a comparison that stopped at the shorter length
  // would give true and fail them.
  const Case cases[] = {
      {"abc123", "abc123", true}, {"abc123", "abc124", false}, {"abc123", "abc12", false},
      {"abc12", "abc123", false}, {"abc123", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(same_token(c.a, c.b), c.want);
  }
}

TEST(BridgeCredentials, ReadsTheBearerSchemeInAnyCase) {
  struct Case {
    std::string_view header;
    std::optional<std::string_view> want;
  };
  // The scheme name matches in any case, and extra spaces between and after are dropped;
  // "Bearerabc" has no separator, so it carries no token.
  const Case cases[] = {
      {"Bearer abc", "abc"},       {"bearer abc", "abc"},    {"BEARER  abc ", "abc"},
      {"Basic abc", std::nullopt}, {"Bearer", std::nullopt}, {"Bearerabc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(bearer_token(c.header), c.want);
  }
}

TEST(BridgeCredentials, KnowsOnlyItsOwnLoopbackNames) {
  struct Case {
    std::string_view host;
    std::string_view origin;
    bool want;
  };
  // Each host case is paired with the matching origin. A port one off, a missing port and a longer
  // name that merely begins with the right text are all refused, as is the last pair, with the
  // wrong host and an https origin.
  const Case cases[] = {
      {"127.0.0.1:8080", "http://127.0.0.1:8080", true},
      {"localhost:8080", "http://localhost:8080", true},
      {"127.0.0.1:8081", "http://127.0.0.1:8081", false},
      {"127.0.0.1", "http://127.0.0.1", false},
      {"evil.example:8080", "http://evil.example:8080", false},
      {"127.0.0.1:8080.evil.example", "http://127.0.0.1:8080.evil.example", false},
      {"0.0.0.0:8080", "https://127.0.0.1:8080", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(is_own_host(c.host, 8080), c.want);
    EXPECT_EQ(is_own_origin(c.origin, 8080), c.want);
  }
  // "null" is the Origin a browser sends for an opaque origin, and it must never count as the
  // bridge's own.
  EXPECT_FALSE(is_own_origin("null", 8080));
}

}  // namespace
}  // namespace kestrova::shell
