/*
 * Tests the reminder queries against a real test library: creating reminders with merging and
 * set-aside rules, reading them back as records, the life-cycle commands, the visible, per-archive
 * and due lists, the suggested and due counts, and the type check. Each test starts from a fixture
 * library with archive "smith" and document "passport". Reminders are made through `add`, and the
 * results are checked through raw SQL helpers that read single columns or whole rows. Tests that
 * loop over cases empty the reminders table at the start of each case, so the cases do not share
 * rows.
 */
#include "db/queries/reminder_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_time_zone.h"
#include "support/test_library.h"
#include "utils/time.h"

namespace kestrova::db {
namespace {

using testing::ScopedTimeZone;
using testing::TestLibrary;
using Row = std::vector<std::optional<std::string>>;

// A library with the archive "smith" holding the document "passport".
class Reminders : public ::testing::Test {
 protected:
  // Every test starts with this archive and document, because `add` defaults to archive "smith"
  // and document "passport".
  Reminders() {
    library.add_archive("smith");
    library.add_document("smith", "passport");
  }

  const Db& db() { return library.db(); }

  // Always uses archive "smith" and notes "notes". The returned id can be an existing reminder's
  // id when the create merges into it, so tests compare ids to tell a merge from an insert.
  std::string add(bool suggested, const std::string& title = "Renew passport",
                  const std::string& due_date = "2030-01-01",
                  const std::optional<std::string>& document_id = "passport",
                  const std::string& type = "expiry") {
    return upsert_reminder(db(), {"smith", document_id, type, title, due_date, "notes", suggested});
  }

  // Every column of the reminder's row, as text.
  Row row(const std::string& id) {
    Statement st(db(), "SELECT * FROM reminders WHERE id = ?1");
    st.bind(1, id);
    // An unknown id gives an empty Row, not an error.
    if (!st.step()) return {};
    Row values;
    // `optional_text` keeps NULL apart from empty text. Columns come in table order, which is why
    // the merge test can patch indexes 4 and 5 as title and due_date.
    for (int c = 0; c < st.column_count(); ++c) values.push_back(st.optional_text(c));
    return values;
  }

  std::string column(const std::string& id, const std::string& name) {
    // SQLite's quote() returns a literal: text in single quotes, NULL as NULL and integers bare.
    // So "'0'" and "0" differ, and each expectation checks the stored type as well as the value.
    Statement st(db(), "SELECT quote(" + name + ") FROM reminders WHERE id = ?1");
    st.bind(1, id);
    // The sentinel cannot equal any quoted value, so a missing row fails the comparison.
    return st.step() ? st.text(0) : "<no row>";
  }

  int64_t rows() { return std::stoll(library.scalar("SELECT COUNT(*) FROM reminders")); }

  // The local calendar date `days` from today, as the database reckons it.
  std::string local_day(int days) {
    // Builds a modifier such as "-400 days" or "1 days" and asks SQLite for the date, so the test
    // and the queries agree on what "today" is under the current time zone.
    return query_one(
        db(), "SELECT date('now', 'localtime', ?1 || ' days')",
        [](const Statement& st) { return st.text(0); }, std::to_string(days));
  }

  TestLibrary library;
};

TEST_F(Reminders, RecordCarriesEveryColumnWithItsArchiveAndDocumentNames) {
  // Brackets the insert so that created_at can be checked as a string between the two stamps. This
  // relies on now_rfc3339 and the stored value sharing one format.
  const std::string before = now_rfc3339();
  const std::string id = add(/*suggested=*/true);
  const std::string after = now_rfc3339();
  // The create call has no repeat field, so it is set by hand to show that the record reads it.
  execute(db(), "UPDATE reminders SET repeat = 'yearly' WHERE id = ?1", id);

  const auto listed = list_visible_reminders(db());
  ASSERT_EQ(listed.size(), 1u);
  const Reminder& r = listed[0];
  EXPECT_LE(before, r.created_at);
  EXPECT_GE(after, r.created_at);
  // The JSON is ordered, so comparing the dumps checks the key order too. advanceDays [90,30,7,1]
  // is the stored default, because `add` passes none. isAutoCreated follows the suggested flag.
  // documentName is the library's file name "passport.pdf".
  const OrderedJson want = {{"id", id},
                            {"archiveId", "smith"},
                            {"documentId", "passport"},
                            {"type", "expiry"},
                            {"title", "Renew passport"},
                            {"dueDate", "2030-01-01"},
                            {"advanceDays", {90, 30, 7, 1}},
                            {"repeat", "yearly"},
                            {"notes", "notes"},
                            {"isAutoCreated", true},
                            {"isDismissed", false},
                            {"isSuggested", true},
                            {"status", "open"},
                            {"snoozedUntil", nullptr},
                            {"dismissReason", nullptr},
                            {"completedAt", nullptr},
                            {"createdAt", r.created_at},
                            {"archiveName", "smith"},
                            {"documentName", "passport.pdf"}};
  EXPECT_EQ(r.to_json().dump(), want.dump());
  // The stored form is JSON text, not the record's array.
  EXPECT_EQ(column(id, "advance_days"), "'[90,30,7,1]'");
  // is_rejected is not in the record, so it is checked straight from the column.
  EXPECT_EQ(column(id, "is_rejected"), "0");
}

// A bad advance_days value reads as an empty list rather than failing the read, unlike the byte
// values in the next test.
TEST_F(Reminders, AdvanceDaysThatAreNotAListOfIntegersReadAsEmpty) {
  struct Case {
    std::string_view stored;
    std::vector<int32_t> want;
  };
  // Both int32 bounds survive, and one step past either bound empties the whole list. So do a
  // string or fractional element, an object, a bare number, non-JSON and empty text.
  const Case cases[] = {
      {"[-2147483648,0,2147483647]", {INT32_MIN, 0, INT32_MAX}},
      {"[]", {}},
      {"[2147483648]", {}},
      {"[-2147483649]", {}},
      {"[1,\"2\"]", {}},
      {"[1.5]", {}},
      {"{\"days\":[1]}", {}},
      {"7", {}},
      {"not json", {}},
      {"", {}},
  };
  // One reminder is reused, and its advance_days is overwritten for each case.
  const std::string id = add(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    execute(db(), "UPDATE reminders SET advance_days = ?1 WHERE id = ?2", c.stored, id);
    const auto listed = list_visible_reminders(db());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].advance_days, c.want);
  }
}

// The cases are bytes in a text column, text or an over-32-bit value in a flag column: each turns
// the whole list into a DbError.
TEST_F(Reminders, OneUnreadableRowFailsTheWholeList) {
  struct Case {
    std::string_view name;
    std::string_view change;
  };
  const Case cases[] = {
      {"title holds bytes", "UPDATE reminders SET title = X'00' WHERE id = ?1"},
      {"advance days hold bytes", "UPDATE reminders SET advance_days = X'00' WHERE id = ?1"},
      {"flag holds text", "UPDATE reminders SET is_suggested = 'yes' WHERE id = ?1"},
      {"flag beyond 32 bits", "UPDATE reminders SET is_dismissed = 4294967296 WHERE id = ?1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM reminders");
    // A readable row next to the broken one still does not let the list succeed.
    add(false, "fine");
    // The broken reminder has no document, so it is inserted beside "fine" instead of merging into
    // it; its id becomes ?1 of the change.
    execute(db(), c.change, add(false, "broken", "2030-01-01", std::nullopt));
    EXPECT_THROW(list_visible_reminders(db()), DbError);
  }
}

// What a second create does to the first reminder of the same document,
// after the user answered the first one.
TEST_F(Reminders, CreateMergesWithTheLiveReminderOfTheSameDocumentAndType) {
  // kMovesFirst returns the first id and rewrites only title and due date. kAnswersFirstUntouched
  // returns the first id and changes nothing. kInsertsNew adds a second row.
  enum class Outcome { kMovesFirst, kAnswersFirstUntouched, kInsertsNew };
  struct Case {
    std::string_view name;
    bool first_suggested;
    std::string_view answer;  // SQL run on the first reminder (?1) before the second create
    bool second_suggested;
    std::optional<std::string> second_document;
    std::string second_type;
    Outcome want;
  };
  // Open, snoozed, done and accepted reminders of the same document and type take the second
  // create. A rejection blocks only suggestions. A dismissal, another type or no document leads to
  // a new row.
  const Case cases[] = {
      {"suggested twice", true, "", true, "passport", "expiry", Outcome::kMovesFirst},
      {"user's reminder over a suggestion", true, "", false, "passport", "expiry",
       Outcome::kMovesFirst},
      {"suggestion over an accepted one", true,
       "UPDATE reminders SET is_suggested = 0 WHERE id = ?1", true, "passport", "expiry",
       Outcome::kMovesFirst},
      {"suggestion over a done one stays done", false,
       "UPDATE reminders SET status = 'done', completed_at = 'then' WHERE id = ?1", true,
       "passport", "expiry", Outcome::kMovesFirst},
      {"suggestion over a snoozed one", false,
       "UPDATE reminders SET status = 'snoozed', snoozed_until = '2029-01-01' WHERE id = ?1", true,
       "passport", "expiry", Outcome::kMovesFirst},
      {"suggestion after a rejection is never made again", true,
       "UPDATE reminders SET is_rejected = 1, is_suggested = 0 WHERE id = ?1", true, "passport",
       "expiry", Outcome::kAnswersFirstUntouched},
      {"user's reminder after a rejection is new", true,
       "UPDATE reminders SET is_rejected = 1, is_suggested = 0 WHERE id = ?1", false, "passport",
       "expiry", Outcome::kInsertsNew},
      {"suggestion after a dismissal is new", true,
       "UPDATE reminders SET status = 'dismissed', is_dismissed = 1 WHERE id = ?1", true,
       "passport", "expiry", Outcome::kInsertsNew},
      {"another type is new", true, "", true, "passport", "missing_doc", Outcome::kInsertsNew},
      {"without a document nothing merges", false, "", false, std::nullopt, "expiry",
       Outcome::kInsertsNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM reminders");
    // The first reminder shares the second's document. In the no-document case both are
    // documentless, which shows that two documentless reminders never merge.
    const std::string first =
        add(c.first_suggested, "Renew passport", "2030-01-01",
            c.second_document ? std::optional<std::string>("passport") : std::nullopt);
    if (!c.answer.empty()) execute(db(), c.answer, first);
    const Row before = row(first);

    // A new title and due date make a merge visible in the row.
    const std::string second =
        add(c.second_suggested, "Passport again", "2031-06-30", c.second_document, c.second_type);

    switch (c.want) {
      case Outcome::kMovesFirst: {
        EXPECT_EQ(second, first);
        EXPECT_EQ(rows(), 1);
        // Everything except title and due date stays. For example, "user's reminder over a
        // suggestion" leaves is_suggested at 1, and "done" keeps its status and completed_at.
        Row want = before;
        want[4] = "Passport again";  // title
        want[5] = "2031-06-30";      // due_date
        EXPECT_EQ(row(first), want);
        break;
      }
      case Outcome::kAnswersFirstUntouched:
        EXPECT_EQ(second, first);
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(row(first), before);
        // The rejected reminder stays hidden from the list after the refused suggestion.
        EXPECT_TRUE(list_visible_reminders(db()).empty());
        break;
      case Outcome::kInsertsNew:
        EXPECT_NE(second, first);
        EXPECT_EQ(rows(), 2);
        EXPECT_EQ(row(first), before);
        EXPECT_EQ(column(second, "status"), "'open'");
        // Both flags follow the second create's suggested argument.
        EXPECT_EQ(column(second, "is_suggested"), c.second_suggested ? "1" : "0");
        EXPECT_EQ(column(second, "is_auto_created"), c.second_suggested ? "1" : "0");
        EXPECT_EQ(column(second, "due_date"), "'2031-06-30'");
        break;
    }
  }
}

// A version still being read when a newer one arrived suggests late: what
// it says is no longer current, so the suggestion is set aside at once.
TEST_F(Reminders, SuggestionForAReplacedVersionIsCreatedDismissed) {
  // passport-v2 names passport as its previous version, which makes passport a replaced version.
  library.add_document("smith", "passport-v2", {.previous_version_id = "passport"});
  // Expected quoted columns: status 'dismissed', is_suggested 0, is_dismissed 1 and the set-aside
  // reason as text.
  const std::string set_aside = "'dismissed' 0 1 '" + std::string(kReplacedVersionReason) + "'";
  struct Case {
    std::string_view name;
    bool user_reminder_first;  // the user's own reminder of the type is there already
    bool suggested;
    std::string document;
    std::string want;  // status, is_suggested, is_dismissed, dismiss_reason of the new row
  };
  // Only suggestions for the replaced document are set aside, even next to the user's own live
  // reminder. A user's reminder stays open, and a suggestion for the newer version stays an open
  // suggestion.
  const Case cases[] = {
      {"suggestion for the replaced version", false, true, "passport", set_aside},
      {"suggestion next to the user's reminder", true, true, "passport", set_aside},
      {"user's reminder for the replaced version", false, false, "passport", "'open' 0 0 NULL"},
      {"suggestion for the newer version", false, true, "passport-v2", "'open' 1 0 NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM reminders");
    std::optional<std::string> first;
    // The user's reminder has the same document and type as the suggestion, so without the
    // set-aside rule the suggestion would merge into it.
    if (c.user_reminder_first) first = add(false, "Mine", "2029-01-01", c.document);
    const Row before = first ? row(*first) : Row{};

    const std::string id = add(c.suggested, "Renew passport", "2030-01-01", c.document);

    // The set-aside suggestion is always a new row, never a merge into the user's reminder.
    EXPECT_NE(id, first.value_or(""));
    EXPECT_EQ(column(id, "status") + " " + column(id, "is_suggested") + " " +
                  column(id, "is_dismissed") + " " + column(id, "dismiss_reason"),
              c.want);
    EXPECT_EQ(column(id, "due_date"), "'2030-01-01'");
    if (first) {
      // The user's reminder is not touched by the set-aside insert.
      EXPECT_EQ(row(*first), before);
    }
  }
}

// Unlike a user's dismissal, which makes the next suggestion a new row, a set-aside suggestion
// still takes the next suggestion for the same replaced version. It moves its due date, and the
// table keeps one row.
TEST_F(Reminders, SuggestionMadeAgainForAReplacedVersionKeepsOneSetAside) {
  library.add_document("smith", "passport-v2", {.previous_version_id = "passport"});
  const std::string first = add(true, "Renew passport", "2030-01-01", "passport");
  const std::string again = add(true, "Renew passport", "2031-01-01", "passport");

  EXPECT_EQ(again, first);
  EXPECT_EQ(column(first, "due_date"), "'2031-01-01'");
  EXPECT_EQ(rows(), 1);
}

// Merging is keyed on document and type only. The first reminder keeps its archive "smith" and its
// notes, even though the second create has archive "jones" and no notes.
TEST_F(Reminders, MergeLooksAcrossArchivesAndKeepsTheFirstArchive) {
  library.add_archive("jones");
  const std::string first = add(true);
  const std::string second =
      upsert_reminder(db(), {"jones", "passport", "expiry", "Moved", "2031-01-01", {}, true});
  EXPECT_EQ(second, first);
  EXPECT_EQ(column(first, "archive_id"), "'smith'");
  EXPECT_EQ(column(first, "notes"), "'notes'");
}

// Archive "nobody" does not exist, and the error carries SQLite's foreign key message unchanged.
TEST_F(Reminders, CreateForAnUnknownArchiveFailsWithTheEnginesText) {
  try {
    upsert_reminder(db(), {"nobody", std::nullopt, "custom", "t", "2030-01-01", {}, false});
    ADD_FAILURE() << "a reminder without archive was stored";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
  }
  // The failed create leaves no row behind.
  EXPECT_EQ(rows(), 0);
}

// Each command from a rich starting state: a snoozed suggestion with notes.
TEST_F(Reminders, LifeCycleCommandsChangeOnlyTheirColumns) {
  // Each field holds the quoted column text. `completed` is a flag because completed_at is a fresh
  // timestamp.
  struct Want {
    std::string status;
    std::string is_suggested;
    std::string is_rejected;
    std::string is_dismissed;
    std::string snoozed_until;
    std::string dismiss_reason;
    bool completed;
    std::string notes;
    std::string due_date;
  };
  // The state after `add(true)` and a snooze to 2029-05-01.
  const Want start{"'snoozed'", "1",   "0",       "0",           "'2029-05-01'",
                   "NULL",      false, "'notes'", "'2030-01-01'"};
  struct Case {
    std::string_view name;
    std::function<void(const Db&, const std::string&)> run;
    Want want;
  };
  // Accept clears is_suggested but keeps the snooze date. Reject leaves status alone. Complete
  // clears snoozed_until and keeps is_suggested. Dismiss keeps the snooze date and stores its
  // reason.
  const Case cases[] = {
      {"accept opens it and keeps the snooze date",
       [](const Db& db, const std::string& id) { accept_reminder(db, id); },
       {"'open'", "0", "0", "0", "'2029-05-01'", "NULL", false, "'notes'", "'2030-01-01'"}},
      {"reject hides it and keeps its status",
       [](const Db& db, const std::string& id) { reject_reminder(db, id); },
       {"'snoozed'", "0", "1", "0", "'2029-05-01'", "NULL", false, "'notes'", "'2030-01-01'"}},
      {"complete clears the snooze date",
       [](const Db& db, const std::string& id) { complete_reminder(db, id); },
       {"'done'", "1", "0", "0", "NULL", "NULL", true, "'notes'", "'2030-01-01'"}},
      {"snooze moves the date",
       [](const Db& db, const std::string& id) { snooze_reminder(db, id, "2029-07-01"); },
       {"'snoozed'", "1", "0", "0", "'2029-07-01'", "NULL", false, "'notes'", "'2030-01-01'"}},
      {"dismiss keeps the reason",
       [](const Db& db, const std::string& id) { dismiss_reminder(db, id, "sold the car"); },
       {"'dismissed'", "1", "0", "1", "'2029-05-01'", "'sold the car'", false, "'notes'",
        "'2030-01-01'"}},
      {"update without notes clears them and keeps the state",
       [](const Db& db, const std::string& id) {
         // Passing no notes stores NULL, while the snoozed state is left as it was.
         update_reminder(db, id, "New title", "2032-02-02", std::nullopt);
       },
       {"'snoozed'", "1", "0", "0", "'2029-05-01'", "NULL", false, "NULL", "'2032-02-02'"}},
      {"an unknown id changes nothing",
       [](const Db& db, const std::string&) {
         // None of the commands throws on an unknown id, and the real reminder keeps the start
         // state.
         accept_reminder(db, "nope");
         reject_reminder(db, "nope");
         complete_reminder(db, "nope");
         snooze_reminder(db, "nope", "2029-07-01");
         dismiss_reminder(db, "nope", "r");
         update_reminder(db, "nope", "t", "2032-02-02", "n");
         delete_reminder(db, "nope");
       },
       start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM reminders");
    const std::string id = add(true);
    // Snoozing before each command gives every case the same rich start.
    snooze_reminder(db(), id, "2029-05-01");
    // Brackets the command so that a completed_at set by it can be checked to lie between the two
    // stamps.
    const std::string before = now_rfc3339();
    c.run(db(), id);
    const std::string after = now_rfc3339();

    const Want got{column(id, "status"),
                   column(id, "is_suggested"),
                   column(id, "is_rejected"),
                   column(id, "is_dismissed"),
                   column(id, "snoozed_until"),
                   column(id, "dismiss_reason"),
                   column(id, "completed_at") != "NULL",
                   column(id, "notes"),
                   column(id, "due_date")};
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.is_suggested, c.want.is_suggested);
    EXPECT_EQ(got.is_rejected, c.want.is_rejected);
    EXPECT_EQ(got.is_dismissed, c.want.is_dismissed);
    EXPECT_EQ(got.snoozed_until, c.want.snoozed_until);
    EXPECT_EQ(got.dismiss_reason, c.want.dismiss_reason);
    EXPECT_EQ(got.completed, c.want.completed);
    EXPECT_EQ(got.notes, c.want.notes);
    EXPECT_EQ(got.due_date, c.want.due_date);
    if (c.want.completed) {
      // There is one row, so the SELECT needs no WHERE.
      const std::string completed_at = library.scalar("SELECT completed_at FROM reminders");
      EXPECT_LE(before, completed_at);
      EXPECT_GE(after, completed_at);
    }
    // No command changes is_auto_created, not even accept.
    EXPECT_EQ(column(id, "is_auto_created"), "1");
  }
}

TEST_F(Reminders, DeleteRemovesTheRow) {
  const std::string id = add(false);
  delete_reminder(db(), id);
  EXPECT_EQ(rows(), 0);
}

TEST_F(Reminders, ListShowsLiveUnrejectedUndismissedRemindersByDueDate) {
  // The second argument is the archive's trash time, one day ago here.
  library.add_archive("gone", testing::days_ago(1));
  const std::string done = add(false, "done", "2030-03-01", std::nullopt);
  complete_reminder(db(), done);
  const std::string snoozed = add(false, "snoozed", "2030-01-01", std::nullopt);
  snooze_reminder(db(), snoozed, "2029-12-01");
  add(true, "suggested", "2030-02-01", std::nullopt);
  add(false, "open", "2029-06-01", std::nullopt);
  dismiss_reminder(db(), add(false, "dismissed", "2029-01-01", std::nullopt), "r");
  reject_reminder(db(), add(true, "rejected", "2029-01-01", std::nullopt));
  upsert_reminder(db(), {"gone", std::nullopt, "custom", "trashed", "2029-01-01", {}, false});

  std::vector<std::string> titles;
  for (const auto& r : list_visible_reminders(db())) titles.push_back(r.title);
  // The order is by due date, not snooze date: open 2029-06-01, snoozed 2030-01-01, suggested
  // 2030-02-01, done 2030-03-01. Done stays visible, while dismissed, rejected and trashed-archive
  // reminders are left out.
  EXPECT_EQ(titles, (std::vector<std::string>{"open", "snoozed", "suggested", "done"}));

  execute(db(), "UPDATE archives SET trashed_at = NULL WHERE id = 'gone'");
  // Restoring the archive brings back its reminder, due 2029-01-01, at the head of the list.
  EXPECT_EQ(list_visible_reminders(db()).front().title, "trashed");
}

TEST_F(Reminders, ArchiveListIsTheListsRowsOfThatArchiveAlone) {
  library.add_archive("jones");
  library.add_archive("empty");
  library.add_archive("gone", testing::days_ago(1));
  add(false, "smith later", "2030-02-01", std::nullopt);
  add(true, "smith sooner", "2030-01-01", std::nullopt);
  reject_reminder(db(), add(true, "smith rejected", "2029-01-01", std::nullopt));
  upsert_reminder(db(), {"jones", std::nullopt, "custom", "jones", "2029-01-01", {}, false});
  upsert_reminder(db(), {"gone", std::nullopt, "custom", "trashed", "2029-01-01", {}, false});
  // The full list is the reference for every per-archive case below.
  const auto whole = list_visible_reminders(db());

  struct Case {
    std::string archive_id;
    std::vector<std::string> titles;
  };
  // The cases cover an archive with rows, one without, a trashed archive and an unknown id.
  const Case cases[] = {
      {"smith", {"smith sooner", "smith later"}},
      {"jones", {"jones"}},
      {"empty", {}},
      {"gone", {}},
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive_id);
    std::vector<std::string> titles;
    OrderedJson listed = OrderedJson::array();
    for (const auto& r : list_visible_reminders_of_archive(db(), c.archive_id)) {
      titles.push_back(r.title);
      listed.push_back(r.to_json());
    }
    // "smith rejected" is left out, and the remaining titles come in due-date order.
    EXPECT_EQ(titles, c.titles);
    // Each row is the whole list's record of it, in the whole list's order.
    OrderedJson want = OrderedJson::array();
    for (const auto& r : whole)
      if (r.archive_id == c.archive_id) want.push_back(r.to_json());
    EXPECT_EQ(listed, want);
  }
}

TEST_F(Reminders, SuggestedCountIsTheNumberOfSuggestionsTheListShows) {
  library.add_archive("gone", testing::days_ago(1));
  add(true, "waiting", "2030-01-01", std::nullopt);
  snooze_reminder(db(), add(true, "snoozed", "2030-01-01", std::nullopt), "2030-02-01");
  add(false, "accepted from the start", "2030-01-01", std::nullopt);
  accept_reminder(db(), add(true, "accepted", "2030-01-01", std::nullopt));
  reject_reminder(db(), add(true, "rejected", "2030-01-01", std::nullopt));
  dismiss_reminder(db(), add(true, "dismissed", "2030-01-01", std::nullopt), "r");
  // A suggestion whose archive is in the trash.
  upsert_reminder(db(), {"gone", std::nullopt, "custom", "trashed", "2030-01-01", {}, true});

  int64_t listed = 0;
  for (const auto& r : list_visible_reminders(db())) listed += r.is_suggested ? 1 : 0;
  // Only "waiting" and "snoozed" count. Accept clears is_suggested, and rejected, dismissed and
  // trashed-archive suggestions are hidden.
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(count_suggested_reminders(db()), listed);

  execute(db(), "UPDATE archives SET trashed_at = NULL WHERE id = 'gone'");
  // Restoring the archive makes its suggestion count: 2 + 1 = 3.
  EXPECT_EQ(count_suggested_reminders(db()), 3);
}

TEST_F(Reminders, DueCountTakesAcceptedOpenRemindersUpToTodayLocalTime) {
  // With a zone ahead of UTC, the local date can run ahead of the UTC date.
  const ScopedTimeZone zone(testing::kZoneAheadOfUtc);
  library.add_archive("gone", testing::days_ago(1));
  struct Case {
    std::string_view name;
    int due_in_days;
    std::optional<int> snoozed_until_in_days;
    std::string_view change;  // SQL on the reminder (?1)
    int64_t want;
  };
  // A reminder counts when it is accepted, open or snoozed, due on or before today, and its snooze
  // date, if any, is not after today. Suggested, rejected, done, dismissed and trashed-archive
  // reminders never count.
  const Case cases[] = {
      {"open, due today", 0, std::nullopt, "", 1},
      {"open, overdue", -400, std::nullopt, "", 1},
      {"open, due tomorrow", 1, std::nullopt, "", 0},
      {"snoozed until tomorrow", 0, 1, "", 0},
      {"snoozed until today", 0, 0, "", 1},
      {"snoozed until today, due tomorrow", 1, 0, "", 0},
      {"suggested", 0, std::nullopt, "UPDATE reminders SET is_suggested = 1 WHERE id = ?1", 0},
      {"suggested and snoozed until today", 0, 0,
       "UPDATE reminders SET is_suggested = 1 WHERE id = ?1", 0},
      {"rejected", 0, std::nullopt, "UPDATE reminders SET is_rejected = 1 WHERE id = ?1", 0},
      {"done", 0, std::nullopt, "UPDATE reminders SET status = 'done' WHERE id = ?1", 0},
      {"dismissed", 0, std::nullopt, "UPDATE reminders SET status = 'dismissed' WHERE id = ?1", 0},
      {"archive in the trash", 0, std::nullopt,
       "UPDATE reminders SET archive_id = 'gone' WHERE id = ?1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM reminders");
    // Dates come from local_day, so "today" is the database's local day under the scoped zone.
    const std::string id = add(false, "t", local_day(c.due_in_days), std::nullopt);
    if (c.snoozed_until_in_days) snooze_reminder(db(), id, local_day(*c.snoozed_until_in_days));
    // The change runs after the snooze, so "suggested and snoozed until today" is a snoozed
    // suggestion.
    if (!c.change.empty()) execute(db(), c.change, id);
    EXPECT_EQ(count_due_reminders(db()), c.want);
  }
}

TEST_F(Reminders, DueCountUsesTheLocalDateNotTheUtcOne) {
  std::string far_east_today;
  {
    const ScopedTimeZone zone(testing::kZoneAheadOfUtc);
    // Taken inside the scope, this is the far-east local day.
    far_east_today = local_day(0);
    add(false, "t", far_east_today, std::nullopt);
    EXPECT_EQ(count_due_reminders(db()), 1);
  }
  // With the zone behind UTC, today is earlier than the stored due date, so the same reminder is
  // not yet due.
  const ScopedTimeZone zone(testing::kZoneBehindUtc);
  EXPECT_LT(local_day(0), far_east_today);
  EXPECT_EQ(count_due_reminders(db()), 0);
}

// The given day is inclusive, there is no lower bound, and suggestions are left out.
TEST_F(Reminders, DueListStopsAtTheLastDayAndKeepsEveryOverdueOne) {
  add(false, "old", "1999-01-01", std::nullopt);
  add(false, "last", "2030-01-10", std::nullopt);
  add(false, "after", "2030-01-11", std::nullopt);
  add(true, "suggested", "2030-01-01", std::nullopt);
  std::vector<std::string> titles;
  for (const auto& r : list_due_reminders(db(), "2030-01-10")) titles.push_back(r.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"old", "last"}));
}

// The match is exact and case-sensitive, with no trimming and no spelling variants.
TEST(ReminderTypes, AreTheFiveExactNames) {
  for (const char* type : {"expiry", "missing_doc", "follow_up", "confirm", "custom"})
    EXPECT_TRUE(is_reminder_type(type)) << type;
  for (const char* type : {"Expiry", "expiry ", "", "task", "followup"})
    EXPECT_FALSE(is_reminder_type(type)) << type;
}

}  // namespace
}  // namespace kestrova::db
