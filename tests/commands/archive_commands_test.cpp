/*
 * Checks the archive commands at three levels. First, archive payload types read through Args are
 * refused with the first problem found, in the order the fields are declared. Second, the real
 * command table, run through a dispatcher over a library database, answers every archive command
 * by name and reports each failure as a single text. Third, a connection poisoned by an earlier
 * throw makes list_archives throw the poisoned-lock error. ArchiveCommandTable puts the opened
 * database into AppState before any test calls a command.
 */
#include "commands/archive_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/connection.h"
#include "support/test_library.h"

namespace kestrova::commands {
namespace {

using testing::TestLibrary;

// The text a payload is refused with, or "" when it reads.
template <class Payload>
std::string payload_refusal(const std::string& command, const Json& payload) {
  // required<Payload> throws CommandError when the payload does not read. On success the read
  // value is discarded, and the empty string signals acceptance.
  try {
    Args(command, {{"payload", payload}}).required<Payload>("payload");
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

TEST(ArchivePayloads, AreRefusedWithTheFirstProblemInDeclaredOrder) {
  const std::string prefix = "invalid args `payload` for command `create_archive`: ";
  struct Case {
    std::string name;
    Json payload;
    std::string want;  // after the prefix; "" when the payload reads
  };
  // "empty" and "no name" both report name, because name is checked before type.
  const Case cases[] = {
      {"empty", Json::object(), "missing field `name`"},
      {"no name", {{"type", "person"}}, "missing field `name`"},
      {"no type", {{"name", "n"}}, "missing field `type`"},
      {"numeric name",
       {{"name", 5}, {"type", "person"}},
       "invalid type: integer `5`, expected a string"},
      {"numeric field value",
       {{"name", "n"}, {"type", "person"}, {"fields", {{"k", 5}}}},
       "invalid type: integer `5`, expected a string"},
      {"fields as a list",
       {{"name", "n"}, {"type", "person"}, {"fields", {"k"}}},
       "invalid type: sequence, expected a map"},
      {"numeric tag",
       {{"name", "n"}, {"type", "person"}, {"tags", {1}}},
       "invalid type: integer `1`, expected a string"},
      {"text", "archive", "invalid type: string \"archive\", expected struct CreateArchivePayload"},
      {"nulls for optional members",
       {{"name", "n"},
        {"type", "person"},
        {"avatar", nullptr},
        {"fields", nullptr},
        {"tags", nullptr},
        {"templateId", nullptr},
        {"unknown", 1}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(payload_refusal<CreateArchivePayload>("create_archive", c.payload),
              c.want.empty() ? "" : prefix + c.want);
  }
  EXPECT_EQ(payload_refusal<UpdateArchivePayload>("update_archive", 5),
            "invalid args `payload` for command `update_archive`: invalid type: integer `5`, "
            "expected struct UpdateArchivePayload");
  // An empty object reads as an UpdateArchivePayload, unlike the number 5 above.
  EXPECT_EQ(payload_refusal<UpdateArchivePayload>("update_archive", Json::object()), "");
}

// The program's command table over a real library database.
class ArchiveCommandTable : public ::testing::Test {
 protected:
  // The state is built on the library's data folder. The connection opened on kestrova.db is then
  // placed into it through its lock, with nullopt as open_db's second argument.
  ArchiveCommandTable() : state(library.data_dir()) {
    state.db.with([&](db::Db& db) {
      db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
    });
  }

  app::CommandResult call(const std::string& name, Json args) {
    // call_and_wait yields no value when the name is not in the table. That fails the EXPECT and
    // becomes a failed result naming the command, so callers always receive a CommandResult.
    auto result = app::call_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(result) << name;
    return result.value_or(app::CommandResult{false, nullptr, "no command " + name});
  }

  Json ok(const std::string& name, Json args) {
    const auto result = call(name, std::move(args));
    EXPECT_TRUE(result.ok) << name << ": " << result.error;
    return result.value;
  }

  // Members are built in declaration order, so library exists before state takes its data folder.
  // dispatcher is built before the constructor body opens the database, so no command may run
  // until construction ends.
  TestLibrary library;
  app::AppState state;
  app::Dispatcher dispatcher{state, app::command_table()};
};

TEST_F(ArchiveCommandTable, AnswersEveryArchiveCommandByName) {
  const Json created = ok("create_archive", {{"payload", {{"name", "Ann"}, {"type", "person"}}}});
  const std::string id = created["id"];
  // An archive created without fields answers an empty object for them, not null.
  EXPECT_EQ(created["fields"], Json::object());
  EXPECT_EQ(ok("get_archive", {{"id", id}})["name"], "Ann");

  const Json updated = ok("update_archive", {{"id", id}, {"payload", {{"tags", {"vip"}}}}});
  EXPECT_EQ(updated["tags"], Json::array({"vip"}));

  EXPECT_EQ(ok("set_archive_pinned", {{"id", id}, {"pinned", true}}), nullptr);
  // A null limit means no limit. Below, limit 1 with offset 1 skips the only archive and gives an
  // empty array.
  const Json summaries = ok("list_archive_summaries", {{"limit", nullptr}});
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_FALSE(summaries[0]["pinnedAt"].is_null());
  EXPECT_EQ(ok("list_archive_summaries", {{"limit", 1}, {"offset", 1}}), Json::array());
  EXPECT_EQ(ok("list_archives", Json::object()).size(), 1u);
}

TEST_F(ArchiveCommandTable, AnswersFailuresAsOneText) {
  struct Case {
    std::string name;
    Json args;
    std::string want;
  };
  // Lookup misses answer the database library's no-rows text, and a bad type passes the database's
  // CHECK message through unchanged.
  const Case cases[] = {
      {"get_archive", {{"id", "nope"}}, "Query returned no rows"},
      {"update_archive", {{"id", "nope"}, {"payload", Json::object()}}, "Query returned no rows"},
      {"update_archive",
       {{"payload", Json::object()}},
       "invalid args `id` for command `update_archive`: command update_archive missing required "
       "key id"},
      {"set_archive_pinned",
       {{"id", "x"}},
       "invalid args `pinned` for command `set_archive_pinned`: command set_archive_pinned missing "
       "required key pinned"},
      {"create_archive",
       {{"payload", {{"name", "n"}, {"type", "pet"}}}},
       "CHECK constraint failed: type IN ('person','company','case','custom')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const auto result = call(c.name, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
  }
}

TEST(ArchiveCommands, PoisonedConnectionAnswersThePoisonedLockText) {
  db::DbConnection connection;
  try {
    // The throw inside with() poisons the connection. It is caught here so that the next use can
    // be tested.
    connection.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
  } catch (const std::logic_error&) {
  }
  try {
    list_archives(connection);
    ADD_FAILURE() << "a poisoned connection was used";
  } catch (const PoisonedLock& e) {
    EXPECT_STREQ(e.what(), "poisoned lock: another task failed inside");
  }
}

}  // namespace
}  // namespace kestrova::commands
