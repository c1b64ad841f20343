/*
 * Checks how app_data_dir picks the per-user data folder from XDG_DATA_HOME and HOME, with one
 * table row per environment, on every platform except Apple's.
 */
#include "platform/app_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "utils/errors.h"

namespace kestrova::platform {
namespace {

using testing::ScopedEnv;

#ifndef __APPLE__
TEST(AppDataDir, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::string_view name;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::string_view want;  // empty: no folder can be resolved
  };
  // XDG_DATA_HOME counts only when it is set, non-empty and absolute; otherwise HOME/.local/share
  // is used. An unset, empty or relative HOME leaves no folder, so the call must throw Error.
  const Case cases[] = {
      {"XDG_DATA_HOME wins", "/xdg/data", "/home/ann", "/xdg/data/com.kestrova.app"},
      {"unset XDG_DATA_HOME", std::nullopt, "/home/ann", "/home/ann/.local/share/com.kestrova.app"},
      {"empty XDG_DATA_HOME", "", "/home/ann", "/home/ann/.local/share/com.kestrova.app"},
      {"relative XDG_DATA_HOME", "data", "/home/ann", "/home/ann/.local/share/com.kestrova.app"},
      {"nothing set", std::nullopt, std::nullopt, ""},
      {"empty HOME", std::nullopt, "", ""},
      {"relative HOME", "relative/xdg", "home/ann", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
    const ScopedEnv home("HOME", c.home);
    if (c.want.empty()) {
      EXPECT_THROW(app_data_dir(), Error);
    } else {
      EXPECT_EQ(app_data_dir().string(), c.want);
    }
  }
}
#endif

}  // namespace
}  // namespace kestrova::platform
