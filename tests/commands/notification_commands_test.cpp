/*
 * Builds a real AppState over a temporary folder, opens and migrates its database, and runs
 * notification commands through the program's Dispatcher and command table. Each call turns the
 * dispatcher's asynchronous callback into a blocking result with a promise. The tests cover
 * dedupeKey storage, unread counts, the list limit's default and its no-limit value, keeping the
 * first read time, and error text when the table is gone.
 */
#include "commands/notification_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/connection.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace kestrova::commands {
namespace {

// The program's command table over a real library database.
class NotificationCommandTable : public ::testing::Test {
 protected:
  // The opened database is assigned into the state's connection, and migrations create the tables
  // before any command runs.
  NotificationCommandTable() {
    state.db.with([&](db::Db& db) {
      db = db::open_db((dir / "kestrova.db").string(), std::nullopt);
      db::run_migrations(db);
    });
  }

  // dispatch returns whether the command was accepted; the result arrives through the callback,
  // and get() blocks until it is set.
  app::CommandResult call(const std::string& name, Json args) {
    std::promise<app::CommandResult> answer;
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args),
                                    [&](app::CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }

  Json ok(const std::string& name, Json args = Json::object()) {
    const auto result = call(name, std::move(args));
    EXPECT_TRUE(result.ok) << name << ": " << result.error;
    return result.value;
  }

  // Members are built in declaration order: dir must exist before state uses its path, and state
  // before the dispatcher that holds it.
  testing::TempDir dir;
  app::AppState state{dir.path()};
  app::Dispatcher dispatcher{state, app::command_table()};
};

TEST_F(NotificationCommandTable, SameDedupeKeyIsStoredOnceEvenAfterItWasRead) {
  const Json args = {{"kind", "job_failed"}, {"title", "OCR failed"},
                     {"body", "scan.pdf"},   {"archiveId", "a-1"},
                     {"documentId", "d-1"},  {"taskId", nullptr},
                     {"jobId", "j-1"},       {"dedupeKey", "job:j-1:failed:1"}};
  // true means a row was inserted, false that one with this dedupeKey already existed.
  EXPECT_EQ(ok("create_notification", args), true);
  ok("mark_all_notifications_read");
  // Marking the first one read does not free its key; the same key is still refused.
  EXPECT_EQ(ok("create_notification", args), false);

  const Json listed = ok("list_notifications");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["body"], "scan.pdf");
  EXPECT_EQ(listed[0]["archiveId"], "a-1");
  EXPECT_EQ(listed[0]["documentId"], "d-1");
  EXPECT_EQ(listed[0]["taskId"], nullptr);
  EXPECT_EQ(listed[0]["jobId"], "j-1");
  EXPECT_EQ(listed[0]["dedupeKey"], "job:j-1:failed:1");
}

TEST_F(NotificationCommandTable, WithoutDedupeKeyEveryCallIsARow) {
  const Json args = {{"kind", "system"}, {"title", "same"}};
  EXPECT_EQ(ok("create_notification", args), true);
  EXPECT_EQ(ok("create_notification", args), true);
  // Without a dedupeKey, identical calls make separate rows, so both are unread.
  EXPECT_EQ(ok("notification_unread_count"), 2);
}

TEST_F(NotificationCommandTable, ListAnswersFiftyWithoutLimitAndAllForANegativeOne) {
  for (int i = 0; i < 51; ++i) ok("create_notification", {{"kind", "system"}, {"title", "n"}});
  // 51 rows are stored; an absent or null limit answers the newest 50.
  EXPECT_EQ(ok("list_notifications").size(), 50u);
  EXPECT_EQ(ok("list_notifications", {{"limit", nullptr}}).size(), 50u);
  // -1 lifts the limit and answers all 51.
  EXPECT_EQ(ok("list_notifications", {{"limit", -1}}).size(), 51u);
  EXPECT_EQ(ok("list_notifications", {{"limit", 3}}).size(), 3u);

  const auto fractional = call("list_notifications", {{"limit", 1.5}});
  EXPECT_FALSE(fractional.ok);
  // rfind at position 0 returns 0 only when the error starts with this prefix, so a fractional
  // limit is refused as a bad argument.
  EXPECT_EQ(fractional.error.rfind("invalid args `limit` for command `list_notifications`: ", 0),
            0u)
      << fractional.error;
}

TEST_F(NotificationCommandTable, MarkingReadKeepsTheFirstReadTime) {
  ok("create_notification", {{"kind", "system"}, {"title", "one"}});
  ok("create_notification", {{"kind", "system"}, {"title", "two"}});
  const std::string id = ok("list_notifications")[0]["id"];

  EXPECT_EQ(ok("mark_notification_read", {{"id", id}}), nullptr);
  const Json first = ok("list_notifications");
  // After marking, the read notification lists after the unread one, at index 1.
  EXPECT_EQ(first[1]["id"], id) << "a read notification goes after the unread ones";
  const Json read_at = first[1]["readAt"];
  ASSERT_TRUE(read_at.is_string());

  EXPECT_EQ(ok("mark_notification_read", {{"id", id}}), nullptr);
  ok("mark_all_notifications_read");
  const Json after = ok("list_notifications");
  const auto same =
      std::find_if(after.begin(), after.end(), [&](const Json& n) { return n["id"] == id; });
  ASSERT_NE(same, after.end());
  // Neither a second mark nor mark-all changed the first readAt.
  EXPECT_EQ((*same)["readAt"], read_at);
  EXPECT_EQ(ok("notification_unread_count"), 0);
  // An unknown id answers null rather than an error.
  EXPECT_EQ(ok("mark_notification_read", {{"id", "no-such-id"}}), nullptr);
}

TEST_F(NotificationCommandTable, DatabaseFailuresAnswerTheEnginesText) {
  // Dropping the table makes every notification command hit a database error.
  state.db.with([](db::Db& db) { db.exec("DROP TABLE notifications"); });
  for (const char* name :
       {"list_notifications", "notification_unread_count", "mark_all_notifications_read"}) {
    SCOPED_TRACE(name);
    const auto result = call(name, Json::object());
    EXPECT_FALSE(result.ok);
    // The engine's message passes through unchanged as the command's error.
    EXPECT_EQ(result.error, "no such table: notifications");
  }
  const auto created = call("create_notification", {{"kind", "k"}, {"title", "t"}});
  EXPECT_EQ(created.error, "no such table: notifications");
}

}  // namespace
}  // namespace kestrova::commands
