/*
 * Tests the reminder pass, which picks open, accepted reminders of live archives that are due
 * within thirty days. It phrases each due date against today, records one notification row per
 * reminder and due date, and shows each reminder on the desktop at every run. The fixture builds a
 * library with a live archive and a trashed one, and opens the same database file through a second
 * DbConnection under a time zone ahead of UTC. A recording notifier stands in for the desktop. The
 * cases cover phrasing, filtering, dedupe keys, failed inserts, failed shows, unusable databases,
 * recording before showing, and the delayed background thread.
 */
#include "services/reminder_pass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "support/scoped_time_zone.h"
#include "support/test_library.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

using namespace std::chrono;
using testing::TestLibrary;
using Texts = std::vector<std::string>;

// Stands in for the desktop: records what it was asked to show, and runs
// `on_show` first when a test wants to look around at that moment.
class RecordingNotifier : public platform::Notifier {
 public:
  // The hook runs before anything is recorded, so a hook that throws leaves this message out of
  // the lists.
  void show(const std::string& title, const std::string& body) override {
    if (on_show) on_show(body);
    std::lock_guard lock(mutex_);
    titles_.push_back(title);
    bodies_.push_back(body);
    // Wakes any await() so it checks the count again.
    changed_.notify_all();
  }

  Texts bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  Texts titles() {
    std::lock_guard lock(mutex_);
    return titles_;
  }
  // True once `count` messages were shown; gives up after 10 s.
  bool await(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups. On timeout this returns false, so an ASSERT
    // fails instead of the test hanging.
    return changed_.wait_for(lock, 10s, [&] { return bodies_.size() >= count; });
  }

  // Empty unless a test sets it before the pass runs; when empty, show() only records.
  std::function<void(const std::string& body)> on_show;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Texts titles_;
  Texts bodies_;
};

// A library with the live archive "Smith" and the trashed archive "Gone",
// reported through a second connection as the program's shared one.
class ReminderPassTest : public ::testing::Test {
 protected:
  // "Gone" is trashed a day ago, so a reminder moved into it tests the live-archive filter.
  ReminderPassTest() {
    library.add_archive("Smith");
    library.add_archive("Gone", testing::days_ago(1));
    // Points the connection the pass uses at the library's own database file, so the pass sees the
    // rows that library.db() writes through its own handle.
    connection.with([&](db::Db& db) {
      db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
    });
  }

  // Adds a custom reminder with no document that is not already done, and returns its id. The
  // notification dedupe keys embed that id.
  std::string add(const std::string& title, const std::string& due_date,
                  const std::string& archive = "Smith") {
    return db::upsert_reminder(library.db(),
                               {archive, std::nullopt, "custom", title, due_date, {}, false});
  }

  // The local calendar date `days` from today, as the database reckons it.
  std::string local_day(int days) {
    // The date comes from the database, not from the C++ clock, so the test's dates follow the
    // same local calendar the database uses under the scoped zone. For example, days = -3 runs
    // date('now', 'localtime', '-3 days').
    return library.scalar("SELECT date('now', 'localtime', '" + std::to_string(days) + " days')");
  }

  std::string notification_rows() { return library.scalar("SELECT COUNT(*) FROM notifications"); }

  void report() { report_due_reminders(connection, notifier); }

  // Declared first, so the zone is in place before the library and the connection are built, and
  // it outlives both.
  const testing::ScopedTimeZone zone{testing::kZoneAheadOfUtc};
  TestLibrary library;
  db::DbConnection connection;
  RecordingNotifier notifier;
};

// Today is fixed at 2025-03-10, and whole calendar days are counted. From 2024-03-10 the span
// crosses only the non-leap February of 2025, so it gives 365 days. Text that is not a real ISO
// date, such as "1/2/2025", the impossible 2025-02-30 or the empty string, falls back to "due "
// followed by the text as given.
TEST(DayPhrase, CountsCalendarDaysFromToday) {
  const year_month_day today = 2025y / March / 10;
  struct Case {
    std::string_view due;
    std::string_view want;
  };
  const Case cases[] = {
      {"2025-03-09", "overdue by 1 day"},
      {"2025-03-07", "overdue by 3 days"},
      {"2024-03-10", "overdue by 365 days"},
      {"2025-03-10", "due today"},
      {"2025-03-11", "in 1 day"},
      {"2025-04-09", "in 30 days"},
      {"1/2/2025", "due 1/2/2025"},
      {"2025-02-30", "due 2025-02-30"},
      {"", "due "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.due);
    EXPECT_EQ(day_phrase(std::string(c.due), today), c.want);
  }
}

// Without an archive name the message is the title with the phrase in parentheses. With a name,
// the name and an em dash come first.
TEST(ReminderMessage, LeadsWithTheArchiveNameWhenThereIsOne) {
  db::Reminder r;
  r.title = "Renew passport";
  EXPECT_EQ(reminder_message(r, "in 1 day"), "Renew passport (in 1 day)");
  r.archive_name = "Smith";
  EXPECT_EQ(reminder_message(r, "in 1 day"), "Smith — Renew passport (in 1 day)");
}

// A reminder tied to a document is recorded with its archive, document and task ids, no job, and
// unread. Its dedupe key is built from the task id and the due date. A second run shows it again
// but adds no row.
TEST_F(ReminderPassTest, RecordsEachDueReminderOnceAndShowsItAtEveryStart) {
  library.add_document("Smith", "passport");
  const std::string id = db::upsert_reminder(
      library.db(), {"Smith", "passport", "expiry", "Renew passport", local_day(1), {}, false});

  report();
  EXPECT_EQ(notifier.titles(), Texts{"Kestrova — Reminder"});
  EXPECT_EQ(notifier.bodies(), Texts{"Smith — Renew passport (in 1 day)"});
  // Joins every column into one string so a single comparison checks the whole row. quote() writes
  // NULL as text, because a NULL operand would turn the whole || chain into NULL.
  EXPECT_EQ(library.scalar("SELECT kind || '|' || title || '|' || body || '|' || archive_id || "
                           "'|' || document_id || '|' || task_id || '|' || quote(job_id) || '|' "
                           "|| dedupe_key || '|' || quote(read_at) FROM notifications"),
            "task_due|Renew passport|Smith|Smith|passport|" + id + "|NULL|task:" + id +
                ":due:" + local_day(1) + "|NULL");

  // The message is shown again, but the unchanged dedupe key keeps the table at one row.
  report();
  EXPECT_EQ(notifier.bodies().size(), 2u);
  EXPECT_EQ(notification_rows(), "1");
}

// Due dates 31 days ahead are left out. The expected order matches sorting by the due text, so
// "1/2/2025" comes before every ISO date.
TEST_F(ReminderPassTest, PhrasesFollowTheDueDateUpToThirtyDaysAhead) {
  add("far", local_day(31));
  add("month", local_day(30));
  add("tomorrow", local_day(1));
  add("today", local_day(0));
  add("yesterday", local_day(-1));
  add("three days ago", local_day(-3));
  add("typed by hand", "1/2/2025");

  report();
  EXPECT_EQ(notifier.bodies(), (Texts{
                                   "Smith — typed by hand (due 1/2/2025)",
                                   "Smith — three days ago (overdue by 3 days)",
                                   "Smith — yesterday (overdue by 1 day)",
                                   "Smith — today (due today)",
                                   "Smith — tomorrow (in 1 day)",
                                   "Smith — month (in 30 days)",
                               }));
  // Six rows, one for each shown reminder, including the one whose date does not parse.
  EXPECT_EQ(notification_rows(), "6");
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM notifications WHERE title = 'far'"), "0");
}

// Each case starts from empty tables with a single reminder. It may snooze the reminder and then
// alter it with SQL bound to its id. A snooze that ends today counts as over, and an expired
// snooze does not hide a date ten days ahead.
TEST_F(ReminderPassTest, OnlyAcceptedOpenRemindersOfLiveArchivesAreReported) {
  struct Case {
    std::string_view name;
    int due_in_days;
    std::string_view change;  // SQL on the reminder (?1)
    std::optional<int> snoozed_until_in_days;
    bool reported;
  };
  const Case cases[] = {
      {"open and overdue", -5, "", std::nullopt, true},
      {"suggested", -1, "UPDATE reminders SET is_suggested = 1 WHERE id = ?1", std::nullopt, false},
      {"rejected", -1, "UPDATE reminders SET is_rejected = 1 WHERE id = ?1", std::nullopt, false},
      {"done", -1, "UPDATE reminders SET status = 'done' WHERE id = ?1", std::nullopt, false},
      {"dismissed", -1, "UPDATE reminders SET status = 'dismissed', is_dismissed = 1 WHERE id = ?1",
       std::nullopt, false},
      {"archive in the trash", -1, "UPDATE reminders SET archive_id = 'Gone' WHERE id = ?1",
       std::nullopt, false},
      {"snoozed until tomorrow", -1, "", 1, false},
      {"snoozed until today", -1, "", 0, true},
      {"snooze over, due in ten days", 10, "", -2, true},
      {"suggested, snooze over", -1, "UPDATE reminders SET is_suggested = 1 WHERE id = ?1", -2,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    library.db().exec("DELETE FROM reminders; DELETE FROM notifications");
    // A fresh notifier per case, so shown counts do not carry over from earlier cases.
    RecordingNotifier desktop;
    const std::string id = add("t", local_day(c.due_in_days));
    if (c.snoozed_until_in_days)
      db::snooze_reminder(library.db(), id, local_day(*c.snoozed_until_in_days));
    // The id is bound to ?1 in the case's SQL.
    if (!c.change.empty()) db::execute(library.db(), c.change, id);

    report_due_reminders(connection, desktop);

    EXPECT_EQ(desktop.bodies().size(), c.reported ? 1u : 0u);
    EXPECT_EQ(notification_rows(), c.reported ? "1" : "0");
  }
}

// A new due date makes a new dedupe key, so the same reminder gets a second row, one row per date.
TEST_F(ReminderPassTest, NewDueDateIsANewNotification) {
  const std::string id = add("Renew", local_day(2));
  report();
  db::update_reminder(library.db(), id, "Renew", local_day(3), std::nullopt);
  report();
  EXPECT_EQ(library.scalar("SELECT group_concat(dedupe_key, ' ') FROM "
                           "(SELECT dedupe_key FROM notifications ORDER BY dedupe_key)"),
            "task:" + id + ":due:" + local_day(2) + " task:" + id + ":due:" + local_day(3));
}

TEST_F(ReminderPassTest, FailedInsertStillShowsTheReminderAndGoesOn) {
  // The trigger aborts only the insert titled "Broken", so one record fails and the other succeeds
  // in the same run.
  library.db().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON notifications WHEN NEW.title = 'Broken' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  add("Broken", local_day(-1));
  add("Fine", local_day(0));
  report();
  // Both messages appear: a failed record neither blocks that reminder's message nor stops the
  // next reminder.
  EXPECT_EQ(notifier.bodies(),
            (Texts{"Smith — Broken (overdue by 1 day)", "Smith — Fine (due today)"}));
  EXPECT_EQ(library.scalar("SELECT group_concat(title) FROM notifications"), "Fine");
}

TEST_F(ReminderPassTest, FailedShowDoesNotStopTheOthers) {
  add("first", local_day(-1));
  add("second", local_day(0));
  bool failed = false;
  // Throws only on the first call. Because on_show runs before show() records anything, the first
  // body never reaches the list.
  notifier.on_show = [&](const std::string&) {
    if (!failed) {
      failed = true;
      throw IoError::from_errno(ENOENT);
    }
  };
  report();
  EXPECT_EQ(notifier.bodies(), Texts{"Smith — second (due today)"});
  // Two rows: every reminder is recorded even though one of the shows failed.
  EXPECT_EQ(notification_rows(), "2");
}

TEST_F(ReminderPassTest, UnusableDatabaseReportsNothing) {
  add("due", local_day(0));
  struct Case {
    std::string_view name;
    std::function<void(db::DbConnection&)> spoil;
  };
  // One case swaps in an empty in-memory database. The other throws inside with() and leaves the
  // connection in the state the case name gives.
  const Case cases[] = {
      {"placeholder without tables",
       [](db::DbConnection& c) {
         c.with([](db::Db& db) { db = db::open_db(":memory:", std::nullopt); });
       }},
      {"poisoned lock",
       [](db::DbConnection& c) {
         try {
           c.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
         } catch (const std::logic_error&) {
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own connection, opened on the real file and then spoiled, so the
    // fixture's connection stays usable.
    db::DbConnection spoiled;
    spoiled.with([&](db::Db& db) {
      db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
    });
    c.spoil(spoiled);
    report_due_reminders(spoiled, notifier);
    EXPECT_EQ(notifier.bodies(), Texts{});
  }
  // Neither case wrote a row through the shared file.
  EXPECT_EQ(notification_rows(), "0");
}

// Commands must not wait for the desktop: by the time anything is shown,
// every row is recorded and the connection is free.
TEST_F(ReminderPassTest, ShowsOnlyAfterRecordingAndReleasingTheConnection) {
  // Each show starts a thread that takes the connection and counts rows, then waits up to about 10
  // s (1000 × 10 ms) for that thread to get in. With two reminders, each of the two shows should
  // see both rows already recorded.
  add("one", local_day(0));
  add("two", local_day(1));
  struct Probe {
    std::atomic<bool> got_in{false};
    std::string rows;
  };
  std::vector<std::thread> commands;
  Texts rows_seen;
  notifier.on_show = [&](const std::string&) {
    // Shared so the thread can still write to the probe after this lambda has moved on.
    auto probe = std::make_shared<Probe>();
    commands.emplace_back([this, probe] {
      probe->rows = connection.with([](db::Db& db) {
        return db::query_one(db, "SELECT COUNT(*) FROM notifications",
                             [](const db::Statement& st) { return st.text(0); });
      });
      probe->got_in = true;
    });
    for (int i = 0; i < 1000 && !probe->got_in; ++i) std::this_thread::sleep_for(10ms);
    rows_seen.push_back(probe->got_in ? probe->rows : "connection held while showing");
  };
  report();
  // Joined before the checks, so no thread outlives the fixture's connection.
  for (auto& command : commands) command.join();
  EXPECT_EQ(rows_seen, (Texts{"2", "2"}));
}

// With a zero delay the pass runs at once. await() bounds the wait to 10 s, and leaving the scope
// destroys the pass before the checks.
TEST_F(ReminderPassTest, ThreadReportsAfterItsDelay) {
  add("due", local_day(0));
  auto desktop = std::make_shared<RecordingNotifier>();
  {
    const ReminderPass pass(connection, desktop, 0ms);
    ASSERT_TRUE(desktop->await(1));
  }
  EXPECT_EQ(desktop->bodies(), Texts{"Smith — due (due today)"});
  EXPECT_EQ(notification_rows(), "1");
}

// Destroying the pass during its hour-long delay must end the wait without running the pass, so
// nothing is shown and no row is written.
TEST_F(ReminderPassTest, ThreadStoppedWhileWaitingReportsNothing) {
  add("due", local_day(0));
  auto desktop = std::make_shared<RecordingNotifier>();
  { const ReminderPass pass(connection, desktop, hours(1)); }
  EXPECT_EQ(desktop->bodies(), Texts{});
  EXPECT_EQ(notification_rows(), "0");
}

}  // namespace
}  // namespace kestrova::services
