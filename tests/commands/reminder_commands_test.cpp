/*
 * Runs the reminder commands through the program's Dispatcher over a TestLibrary that already
 * holds archive "smith" and its document "passport". The library's database file is opened into
 * AppState, and each call blocks on a promise until the dispatcher answers. create merges extra
 * arguments over a default follow-up reminder. table_dump renders every row so a test can prove a
 * refused or unknown-id command changed nothing. The last test calls create_reminder and
 * count_due_tasks directly on a connection whose lock has been poisoned.
 */
#include "commands/reminder_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/connection.h"
#include "support/scoped_time_zone.h"
#include "support/test_library.h"

namespace kestrova::commands {
namespace {

using testing::TestLibrary;

// The program's command table over a real library with the archive "smith"
// and its document "passport".
class ReminderCommandTable : public ::testing::Test {
 protected:
  // state is built from the library's folder, so library must be declared before state. The
  // archive and document are added before the database is opened into state.
  ReminderCommandTable() : state(library.data_dir()) {
    library.add_archive("smith");
    library.add_document("smith", "passport");
    state.db.with([&](db::Db& db) {
      db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
    });
  }

  app::CommandResult call(const std::string& name, Json args) {
    std::promise<app::CommandResult> answer;
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args),
                                    [&](app::CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }

  Json ok(const std::string& name, Json args) {
    const auto result = call(name, std::move(args));
    EXPECT_TRUE(result.ok) << name << ": " << result.error;
    return result.value;
  }

  // update overwrites defaults with any key in extra, so a test can change just the archive, date
  // or title; the created id is returned.
  std::string create(Json extra = Json::object()) {
    Json args = {{"archiveId", "smith"},
                 {"reminderType", "follow_up"},
                 {"title", "Call back"},
                 {"dueDate", "2030-01-01"}};
    args.update(extra);
    return ok("create_reminder", args).get<std::string>();
  }

  // An empty list has already failed the size check, and returns an empty Json instead of indexing
  // past the end.
  Json only_reminder() {
    const Json listed = ok("list_reminders", Json::object());
    EXPECT_EQ(listed.size(), 1u);
    return listed.empty() ? Json() : listed[0];
  }

  // quote() keeps NULL, empty text and the word NULL apart. COALESCE turns an empty table into "",
  // so two dumps compare equal only when every listed column of every row matches.
  std::string table_dump() {
    return library.scalar(
        "SELECT COALESCE(group_concat(quote(id) || quote(title) || quote(due_date) || "
        "quote(status) || quote(snoozed_until) || quote(notes), ';'), '') FROM reminders");
  }

  TestLibrary library;
  app::AppState state;
  app::Dispatcher dispatcher{state, app::command_table()};
};

// Nothing was given for documentId or notes, so they answer null, and a plain create is not
// suggested. reminderType comes back under "type".
TEST_F(ReminderCommandTable, CreateReadsItsArgumentsByTheirPageKeys) {
  const std::string id = create();
  const Json plain = only_reminder();
  EXPECT_EQ(plain["id"], id);
  EXPECT_EQ(plain["documentId"], nullptr);
  EXPECT_EQ(plain["notes"], nullptr);
  EXPECT_EQ(plain["isSuggested"], false);
  EXPECT_EQ(plain["type"], "follow_up");

  ok("delete_reminder", {{"id", id}});
  // 31/12/2025 is read day first. The document's file name is joined in, and suggested is answered
  // both as isSuggested and isAutoCreated.
  create({{"documentId", "passport"},
          {"notes", "ask for the stamp"},
          {"suggested", true},
          {"dueDate", "31/12/2025"}});
  const Json full = only_reminder();
  EXPECT_EQ(full["documentId"], "passport");
  EXPECT_EQ(full["documentName"], "passport.pdf");
  EXPECT_EQ(full["notes"], "ask for the stamp");
  EXPECT_EQ(full["isSuggested"], true);
  EXPECT_EQ(full["isAutoCreated"], true);
  EXPECT_EQ(full["dueDate"], "2025-12-31");
}

TEST_F(ReminderCommandTable, DatesAreNormalisedOnUpdateAndSnooze) {
  const std::string id = create({{"notes", "n"}});
  // 1/2/2026 is read day first with single digits, giving 2026-02-01.
  EXPECT_EQ(ok("update_reminder", {{"id", id}, {"title", "Renamed"}, {"dueDate", "1/2/2026"}}),
            nullptr);
  // A year-first slash date like 2026/03/04 becomes 2026-03-04, and snoozing sets the status to
  // snoozed.
  EXPECT_EQ(ok("snooze_reminder", {{"id", id}, {"snoozedUntil", "2026/03/04"}}), nullptr);
  const Json r = only_reminder();
  EXPECT_EQ(r["title"], "Renamed");
  EXPECT_EQ(r["dueDate"], "2026-02-01");
  // The update carried no notes, so notes became null: update replaces notes rather than keeping
  // them.
  EXPECT_EQ(r["notes"], nullptr);
  EXPECT_EQ(r["status"], "snoozed");
  EXPECT_EQ(r["snoozedUntil"], "2026-03-04");
}

TEST_F(ReminderCommandTable, RefusalsQuoteTheArgumentAsSentAndWriteNothing) {
  const std::string id = create();
  const std::string before = table_dump();
  struct Case {
    std::string name;
    Json args;
    std::string want;
  };
  // The type is matched case by case and checked before the date, since "bad" alone would also
  // fail. 2025-02-30 and 31/02/2026 have no such day, 05/06/25 has a two-digit year, and
  // 2026/13/01 has month 13. "2030-1-1" parses, so that case reaches the database and fails on the
  // unknown archive.
  const Case cases[] = {
      {"create_reminder",
       {{"archiveId", "smith"}, {"reminderType", "Expiry"}, {"title", "t"}, {"dueDate", "bad"}},
       "Unknown reminder type: Expiry"},
      {"create_reminder",
       {{"archiveId", "smith"},
        {"reminderType", "expiry"},
        {"title", "t"},
        {"dueDate", "2025-02-30"}},
       "Could not parse date: 2025-02-30"},
      {"create_reminder",
       {{"archiveId", "smith"},
        {"documentId", "passport"},
        {"reminderType", "expiry"},
        {"title", "t"},
        {"dueDate", "05/06/25"}},
       "Could not parse date: 05/06/25"},
      {"create_reminder",
       {{"archiveId", "nobody"},
        {"reminderType", "custom"},
        {"title", "t"},
        {"dueDate", "2030-1-1"}},
       "FOREIGN KEY constraint failed"},
      {"update_reminder",
       {{"id", id}, {"title", "t"}, {"dueDate", "31/02/2026"}, {"notes", "n"}},
       "Could not parse date: 31/02/2026"},
      {"snooze_reminder",
       {{"id", id}, {"snoozedUntil", "2026/13/01"}},
       "Could not parse date: 2026/13/01"},
      {"create_reminder",
       {{"archiveId", "smith"},
        {"reminderType", "custom"},
        {"title", "t"},
        {"dueDate", "2030-01-01"},
        {"suggested", "yes"}},
       "invalid args `suggested` for command `create_reminder`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"snooze_reminder",
       {{"id", id}},
       "invalid args `snoozedUntil` for command `snooze_reminder`: command snooze_reminder "
       "missing required key snoozedUntil"},
      {"list_reminders",
       {{"archiveId", 7}},
       "invalid args `archiveId` for command `list_reminders`: invalid type: integer `7`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const auto result = call(c.name, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
    // Each refused call, including the one reaching the database, leaves every row unchanged.
    EXPECT_EQ(table_dump(), before);
  }
}

TEST_F(ReminderCommandTable, IdCommandsWithAnUnknownIdAnswerNullAndChangeNothing) {
  create({{"notes", "n"}});
  const std::string before = table_dump();
  const Json id = {{"id", "no-such-id"}};
  for (const char* name :
       {"accept_reminder", "reject_reminder", "delete_reminder", "complete_reminder"}) {
    SCOPED_TRACE(name);
    // Each id-only command answers null for an unknown id instead of an error.
    EXPECT_EQ(ok(name, id), nullptr);
  }
  EXPECT_EQ(ok("dismiss_reminder", {{"id", "no-such-id"}, {"reason", "r"}}), nullptr);
  EXPECT_EQ(ok("snooze_reminder", {{"id", "no-such-id"}, {"snoozedUntil", "2030-01-01"}}), nullptr);
  EXPECT_EQ(
      ok("update_reminder", {{"id", "no-such-id"}, {"title", "t"}, {"dueDate", "2030-01-01"}}),
      nullptr);
  // None of the unknown-id commands touched the stored reminder.
  EXPECT_EQ(table_dump(), before);
}

TEST_F(ReminderCommandTable, ListTakesAnArchiveToListItsRemindersAlone) {
  library.add_archive("jones");
  const std::string smiths = create();
  const std::string jones = create({{"archiveId", "jones"}, {"dueDate", "2031-01-01"}});
  struct Case {
    std::string name;
    Json args;
    std::vector<std::string> want;
  };
  // A null archive lists everything, like an absent one; an unknown archive lists nothing rather
  // than failing.
  const Case cases[] = {
      {"no archive", Json::object(), {smiths, jones}},
      {"a null archive", {{"archiveId", nullptr}}, {smiths, jones}},
      {"one archive", {{"archiveId", "jones"}}, {jones}},
      {"an unknown archive", {{"archiveId", "nobody"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const auto& r : ok("list_reminders", c.args)) ids.push_back(r["id"]);
    EXPECT_EQ(ids, c.want);
  }
}

TEST_F(ReminderCommandTable, AnsweredStatesShowInTheListAndTheCount) {
  // The clock zone is ahead of UTC, so the local date can differ from the UTC date; due counts
  // must use the local today.
  const testing::ScopedTimeZone zone(testing::kZoneAheadOfUtc);
  const std::string today = library.scalar("SELECT date('now', 'localtime')");
  const std::string suggestion =
      create({{"documentId", "passport"}, {"suggested", true}, {"dueDate", today}});
  // A suggestion due today is not counted until it is accepted.
  EXPECT_EQ(ok("count_due_tasks", Json::object()), 0);

  ok("accept_reminder", {{"id", suggestion}});
  EXPECT_EQ(ok("count_due_tasks", Json::object()), 1);

  ok("complete_reminder", {{"id", suggestion}});
  // Completing it drops it from the due count, and its status is done.
  EXPECT_EQ(ok("count_due_tasks", Json::object()), 0);
  EXPECT_EQ(only_reminder()["status"], "done");

  ok("dismiss_reminder", {{"id", suggestion}, {"reason", "handled elsewhere"}});
  // A dismissed reminder leaves the list, and its reason is kept in the row.
  EXPECT_EQ(ok("list_reminders", Json::object()), Json::array());
  EXPECT_EQ(library.scalar("SELECT dismiss_reason FROM reminders"), "handled elsewhere");

  // The dismissed one no longer blocks a new suggestion for the document.
  const std::string again =
      create({{"documentId", "passport"}, {"suggested", true}, {"dueDate", today}});
  EXPECT_NE(again, suggestion);
  ok("reject_reminder", {{"id", again}});
  // Suggesting again for the same document answers the rejected reminder's id instead of making a
  // row, and the list stays empty.
  EXPECT_EQ(create({{"documentId", "passport"}, {"suggested", true}}), again);
  EXPECT_EQ(ok("list_reminders", Json::object()), Json::array());
}

TEST_F(ReminderCommandTable, SuggestedCountFollowsTheAnswersToSuggestions) {
  const auto count = [&] { return ok("count_suggested_reminders", Json::object()); };
  EXPECT_EQ(count(), 0);
  const std::string first = create({{"documentId", "passport"}, {"suggested", true}});
  const std::string second = create({{"suggested", true}, {"title", "Check the lease"}});
  create({{"title", "Not a suggestion"}});
  // Only the two suggested reminders count; the plain one does not.
  EXPECT_EQ(count(), 2);

  ok("accept_reminder", {{"id", first}});
  EXPECT_EQ(count(), 1);
  ok("reject_reminder", {{"id", second}});
  // Accepting and rejecting each take one off the count.
  EXPECT_EQ(count(), 0);
}

TEST(ReminderCommands, TypeAndDateAreCheckedBeforeTheLockIsTaken) {
  db::DbConnection connection;
  try {
    // Throwing inside with() poisons the connection, so every later with() fails.
    connection.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
  } catch (const std::logic_error&) {
  }
  // The message of any Error thrown, or "" when the call returns normally.
  const auto text_of = [&](const CreateReminderRequest& request) -> std::string {
    try {
      create_reminder(connection, request);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  };
  // Type and date checks run before the lock is taken, so their own messages surface despite the
  // poison.
  EXPECT_EQ(text_of({"a", {}, "Expiry", "t", "2030-01-01", {}, false}),
            "Unknown reminder type: Expiry");
  EXPECT_EQ(text_of({"a", {}, "expiry", "t", "never", {}, false}), "Could not parse date: never");
  // A valid request does reach the lock, and fails with the poisoned-lock message.
  EXPECT_EQ(text_of({"a", {}, "expiry", "t", "2030-01-01", {}, false}),
            "poisoned lock: another task failed inside");
  EXPECT_THROW(count_due_tasks(connection), PoisonedLock);
}

}  // namespace
}  // namespace kestrova::commands
