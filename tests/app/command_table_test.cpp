/*
 * Drives the real command table through a Dispatcher over a migrated database in a temporary
 * directory. It checks the exact error text for each missing argument, and that values written by
 * one command are read back by another.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {

// The real table over a real library: what the page sends reaches the
// settings, system and reset commands under the keys the page uses.
class SettingsAndSystemRows : public ::testing::Test {
 protected:
  // The database is opened and migrated under the state's own lock, so every command finds the
  // schema in place.
  void SetUp() override {
    state.db.with([&](db::Db& conn) {
      conn = db::open_db((dir / "kestrova.db").string(), std::nullopt);
      db::run_migrations(conn);
    });
  }

  // Each call builds a fresh Dispatcher. The promise carries the answer out of the responder, and
  // get() blocks until it arrives.
  CommandResult call(const std::string& name, Json args) {
    std::promise<CommandResult> answer;
    Dispatcher dispatcher(state, command_table());
    // dispatch returns true when the name is known.
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args),
                                    [&](CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }

  testing::TempDir dir;
  AppState state{dir.path()};
};

TEST_F(SettingsAndSystemRows, MissingArgumentsAreNamedInDeclaredOrder) {
  struct Case {
    std::string_view command;
    Json args;
    std::string_view key;
  };
  // Each case omits or misspells one key; for example, "storageRoot" is not taken for "path", nor
  // "storage_root" for "storageRoot".
  const Case cases[] = {
      {"set_storage_root", Json::object(), "path"},
      {"validate_storage_root", {{"storageRoot", "/x"}}, "path"},
      {"file_exists", Json::object(), "path"},
      {"copy_file_to_clipboard", Json::object(), "path"},
      {"open_file", Json::object(), "path"},
      {"open_url", {{"path", "https://example.com"}}, "url"},
      {"update_setting", {{"value", "fr"}}, "key"},
      {"update_setting", {{"key", "language"}}, "value"},
      {"reset_app", {{"storage_root", ""}}, "storageRoot"},
  };
  for (const auto& c : cases) {
    const std::string command(c.command);
    const std::string key(c.key);
    SCOPED_TRACE(command + " " + key);
    const CommandResult result = call(command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "invalid args `" + key + "` for command `" + command + "`: command " +
                                command + " missing required key " + key);
  }
}

TEST_F(SettingsAndSystemRows, ValuesTravelBothWays) {
  const std::string root = (dir / "root").string();
  EXPECT_EQ(call("set_storage_root", {{"path", root}}).value, nullptr);
  EXPECT_EQ(call("get_storage_root", Json::object()).value, root);
  // The test expects the root to exist once set_storage_root has run.
  EXPECT_EQ(call("file_exists", {{"path", root}}).value, true);
  EXPECT_EQ(call("validate_storage_root", {{"path", root}}).value, true);
  EXPECT_EQ(call("update_setting", {{"key", "language"}, {"value", "fr"}}).value, nullptr);
  EXPECT_EQ(call("get_settings", Json::object()).value["language"], "fr");

  // reset_app returns the language setting to "en".
  EXPECT_EQ(call("reset_app", {{"storageRoot", root}}).value, nullptr);
  EXPECT_EQ(call("get_settings", Json::object()).value["language"], "en");

  const CommandResult refused = call("open_url", {{"url", "ftp://example.com"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Only http(s) URLs are allowed");
}

}  // namespace
}  // namespace kestrova::app
