/*
 * Pins the shell's content security policy string and the resolved capability table. It checks the
 * number of operations granted per module, which keys the main window may call and the URL scope
 * handed to the HTTP fetch. authorize_operation answers an optional scope that is empty when the
 * call is refused.
 */
#include "shell/app_config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kestrova::shell {
namespace {

TEST(ContentSecurityPolicy, IsThePolicyOfThePageExactly) {
  constexpr std::string_view kWant =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
      "asset: http://asset.localhost data: blob:; media-src 'self' asset: http://asset.localhost; "
      "font-src 'self'; connect-src ipc: http://ipc.localhost asset: http://asset.localhost "
      "http://localhost:* http://127.0.0.1:*; worker-src 'self' blob:; object-src 'none'; "
      "base-uri 'none'; frame-ancestors 'none'";
  EXPECT_EQ(kContentSecurityPolicy, kWant);
  // The length is pinned as well, 386 characters.
  EXPECT_EQ(kContentSecurityPolicy.size(), 386u);
}

TEST(Capability, GrantsEachModuleItsOperationsOnly) {
  std::map<std::string, size_t> per_module;
  for (const auto& entry : resolved_capability()) {
    ASSERT_TRUE(entry.key.starts_with("plugin:")) << entry.key;
    const auto bar = entry.key.find('|');
    ASSERT_NE(bar, std::string_view::npos) << entry.key;
    // Keys take the form plugin:<module>|<operation>; substr(7, bar - 7) takes what lies between
    // the seven-character prefix and the bar, e.g. "plugin:window|hide" gives "window".
    ++per_module[std::string(entry.key.substr(7, bar - 7))];
  }
  const std::map<std::string, size_t> want = {
      {"app", 9},   {"dialog", 3},        {"event", 4},   {"http", 5},    {"image", 5},
      {"menu", 22}, {"notification", 16}, {"path", 8},    {"process", 1}, {"resources", 1},
      {"tray", 12}, {"updater", 4},       {"webview", 4}, {"window", 28}};
  // The whole map must match, so adding or dropping an operation in any module fails here.
  EXPECT_EQ(per_module, want);
}

TEST(Capability, AllowsTheMainWindowWhatItGrantsAndNothingElse) {
  struct Case {
    std::string_view key;
    std::string_view window;
    bool want_allowed;
  };
  // Refusals include operations of granted modules, a window other than main, a near-miss key, an
  // ungranted module, a command without the plugin prefix and the empty key.
  const Case cases[] = {
      {"plugin:process|restart", "main", true},
      {"plugin:process|exit", "main", false},
      {"plugin:window|inner_size", "main", true},
      {"plugin:window|is_maximized", "main", true},
      {"plugin:window|internal_toggle_maximize", "main", true},
      {"plugin:window|set_size", "main", false},
      {"plugin:window|set_position", "main", false},
      {"plugin:window|hide", "main", false},
      {"plugin:window|close", "main", false},
      {"plugin:webview|webview_size", "main", true},
      {"plugin:webview|set_webview_size", "main", false},
      {"plugin:webview|create_webview", "main", false},
      {"plugin:app|version", "main", true},
      {"plugin:app|app_hide", "main", false},
      {"plugin:app|default_window_icon", "main", false},
      {"plugin:dialog|open", "main", true},
      {"plugin:dialog|save", "main", true},
      {"plugin:dialog|message", "main", true},
      {"plugin:notification|notify", "main", true},
      {"plugin:updater|download_and_install", "main", true},
      {"plugin:http|fetch", "main", true},
      {"plugin:path|resolve_directory", "main", true},
      {"plugin:process|restart", "settings", false},
      {"plugin:process|restart2", "main", false},
      {"plugin:shell|open", "main", false},
      {"get_settings", "main", false},
      {"", "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::string(c.window));
    // Only whether a scope is answered is checked here; scope contents are checked below.
    EXPECT_EQ(authorize_operation(c.key, c.window).has_value(), c.want_allowed);
  }
}

TEST(Capability, HandsTheFetchItsLoopbackScopeOnly) {
  const auto fetch = authorize_operation("plugin:http|fetch", "main");
  ASSERT_TRUE(fetch);
  // Fetch is limited to the two loopback host names, on any port and any path, with nothing
  // denied.
  EXPECT_EQ(fetch->allow, (std::vector<Json>{Json{{"url", "http://localhost:*/**"}},
                                             Json{{"url", "http://127.0.0.1:*/**"}}}));
  EXPECT_TRUE(fetch->deny.empty());
  // Other granted operations come with an empty allow list.
  for (const auto key : {"plugin:http|fetch_send", "plugin:dialog|open"}) {
    SCOPED_TRACE(key);
    const auto scope = authorize_operation(key, "main");
    ASSERT_TRUE(scope);
    EXPECT_TRUE(scope->allow.empty());
  }
}

}  // namespace
}  // namespace kestrova::shell
