#include "shell/common_operations.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

class CommonOperationsTest : public ::testing::Test {
 protected:
  CommonOperationsTest() : state_(dir_ / "com.kestrova.app"), operations_("main") {
    add_common_operations(operations_, state_, /*native_dialogs=*/false);
  }

  app::CommandResult call(const std::string& key, Json args = Json::object()) {
    std::promise<app::CommandResult> answer;
    auto result = answer.get_future();
    operations_.invoke(key, std::move(args), [&](app::CommandResult r) { answer.set_value(r); });
    return result.get();
  }

  testing::TempDir dir_;
  app::AppState state_;
  ShellOperations operations_;
};

TEST_F(CommonOperationsTest, TellsTheApplicationsIdentity) {
  EXPECT_EQ(call("plugin:app|version").value, "1.1.6");
  EXPECT_EQ(call("plugin:app|name").value, "Kestrova");
  EXPECT_EQ(call("plugin:app|identifier").value, "com.kestrova.app");
}

// The page reads these once and then leaves the missing operations uncalled.
TEST_F(CommonOperationsTest, TellsWhatThisBuildAndFrontLack) {
  const auto answer = call("plugin:app|shell_features");
  ASSERT_TRUE(answer.ok) << answer.error;
  // The test build carries no update address, and checking would fail.
  EXPECT_EQ(answer.value, (OrderedJson{{"updateAddress", false}, {"nativeDialogs", false}}));
  EXPECT_EQ(call("plugin:updater|check").error, "no update address in this build");

  ShellOperations window_front("main");
  add_common_operations(window_front, state_, /*native_dialogs=*/true);
  std::promise<app::CommandResult> answered;
  window_front.invoke("plugin:app|shell_features", Json::object(),
                      [&](app::CommandResult r) { answered.set_value(r); });
  EXPECT_EQ(answered.get_future().get().value["nativeDialogs"], true);
}

TEST_F(CommonOperationsTest, ResolvesTheFoldersThePageMayAskFor) {
  const testing::ScopedEnv home("HOME", (dir_ / "home").string());
  const std::string app_data = (dir_ / "com.kestrova.app").string();
  struct Case {
    std::string_view name;
    Json args;
    std::optional<std::string> want_path;
    std::string_view want_error = "";
  };
  const Case cases[] = {
      {"application data", {{"directory", 14}}, app_data},
      {"local application data", {{"directory", 15}}, app_data},
      {"application configuration", {{"directory", 13}}, app_data},
      {"home", {{"directory", 21}}, (dir_ / "home").string()},
      {"a file below",
       {{"directory", 14}, {"path", "snapshots/a.db"}},
       app_data + "/snapshots/a.db"},
      {"a path that climbs out",
       {{"directory", 14}, {"path", "../other"}},
       std::nullopt,
       "path must stay inside its base directory"},
      {"an absolute path",
       {{"directory", 14}, {"path", "/etc/passwd"}},
       std::nullopt,
       "path must stay inside its base directory"},
      {"a folder it does not offer", {{"directory", 4}}, std::nullopt, "unknown base directory 4"},
      {"no folder", Json::object(), std::nullopt,
       "invalid args `directory` for command `plugin:path|resolve_directory`: command "
       "plugin:path|resolve_directory missing required key directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("plugin:path|resolve_directory", c.args);
    EXPECT_EQ(result.ok, c.want_path.has_value());
    if (c.want_path) {
      EXPECT_EQ(result.value, *c.want_path);
    }
    EXPECT_EQ(result.error, c.want_error);
  }
}

TEST_F(CommonOperationsTest, FetchesFromTheLoopbackHostWithItsBodyAsEvents) {
  httplib::Server server;
  server.Get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("pong", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::mutex mutex;
  std::string chunks;
  const auto subscription =
      state_.events.subscribe([&](const std::string& name, const OrderedJson& p) {
        std::lock_guard lock(mutex);
        if (name == "http-fetch-chunk") chunks += p.value("data", "");
      });

  const auto result = call(
      "plugin:http|fetch",
      {{"requestId", "r1"}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/api/tags"}});
  state_.events.unsubscribe(subscription);
  server.stop();
  serving.join();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.value("status", 0), 200);
  std::lock_guard lock(mutex);
  EXPECT_EQ(chunks, "cG9uZw==");  // "pong"
}

}  // namespace
}  // namespace kestrova::shell
