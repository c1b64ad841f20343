/*
 * At each start a ReminderPass thread waits its delay, then inside connection.with lists the
 * reminders due up to the local date 30 days ahead, inserts a "task_due" notification row for each
 * and builds each one's message; only after that call returns are the messages shown. One clock
 * reading fixes both the query's bound and today, so the two cannot fall on either side of
 * midnight. Day counts are whole calendar days between local dates.
 */
#include "services/reminder_pass.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "db/queries/notification_queries.h"
#include "utils/calendar_date.h"
#include "utils/time.h"

namespace kestrova::services {
namespace {

using std::chrono::sys_days;

// Added to now before the local date is taken, so the query's bound is the calendar date 30 days
// ahead in local time.
constexpr std::chrono::seconds kHorizon{2'592'000};  // 30 days

// Singular only for exactly 1: counted("in ", 1) gives "in 1 day", counted("overdue by ", 3) gives
// "overdue by 3 days".
std::string counted(const char* before, long long n) {
  return before + std::to_string(n) + (n == 1 ? " day" : " days");
}

// The dedupe key joins the reminder id and its due date, so a later start with the same due date
// builds the same key, while a moved due date builds a new one.
db::NewNotification task_due_notification(const db::Reminder& r) {
  return {.kind = "task_due",
          .title = r.title,
          .body = r.archive_name,
          .archive_id = r.archive_id,
          .document_id = r.document_id,
          .task_id = r.id,
          .job_id = std::nullopt,
          .dedupe_key = "task:" + r.id + ":due:" + r.due_date};
}

// Under the lock: reads every due reminder first, then records each one's
// notification; answers the messages to show.
std::vector<std::string> record_due_reminders(const db::Db& db) {
  const auto now = Clock::now();
  const auto reminders = db::list_due_reminders(db, format_iso_date(local_date(now + kHorizon)));
  const auto today = local_date(now);
  std::vector<std::string> messages;
  for (const auto& reminder : reminders) {
    try {
      db::insert_notification(db, task_due_notification(reminder));
    } catch (const Error&) {
      // Without its row the reminder is still shown; the next start tries again.
    }
    // The message is built whether or not the insert succeeded.
    messages.push_back(reminder_message(reminder, day_phrase(reminder.due_date, today)));
  }
  return messages;
}

}  // namespace

std::string day_phrase(const std::string& due_date, std::chrono::year_month_day today) {
  const auto due = parse_iso_date(due_date);
  if (!due) return "due " + due_date;
  // Subtracting sys_days counts whole days: a due date three days before today gives d = -3,
  // "overdue by 3 days"; the next day gives d = 1, "in 1 day".
  const long long d = (sys_days(*due) - sys_days(today)).count();
  if (d < 0) return counted("overdue by ", -d);
  if (d == 0) return "due today";
  return counted("in ", d);
}

std::string reminder_message(const db::Reminder& reminder, const std::string& phrase) {
  const std::string tail = reminder.title + " (" + phrase + ")";
  if (!reminder.archive_name) return tail;
  return *reminder.archive_name + " — " + tail;
}

void report_due_reminders(db::DbConnection& connection, platform::Notifier& notifier) {
  std::vector<std::string> messages;
  try {
    // A throw from the lock or the query returns before any message is shown.
    messages = connection.with([](db::Db& db) { return record_due_reminders(db); });
  } catch (const Error&) {
    return;
  }
  // Runs after with() has returned, outside the lock.
  for (const auto& message : messages) {
    try {
      notifier.show(kReminderNotificationTitle, message);
    } catch (const Error&) {
      // The desktop may have no notification service; the stored row remains.
    }
  }
}

void run_reminder_pass(db::DbConnection& connection, platform::Notifier& notifier,
                       std::chrono::milliseconds delay, std::stop_token stop) {
  // The mutex exists only for the wait; with a predicate that is always false, the wait ends only
  // when `delay` runs out or `stop` is requested.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, delay, [] { return false; });
  if (stop.stop_requested()) return;
  try {
    report_due_reminders(connection, notifier);
  } catch (const std::exception&) {
    // An internal fault has poisoned the lock for the commands to report; the pass stays silent.
  }
}

ReminderPass::ReminderPass(db::DbConnection& connection,
                           std::shared_ptr<platform::Notifier> notifier,
                           std::chrono::milliseconds delay)
    : thread_([&connection, notifier = std::move(notifier), delay](std::stop_token stop) {
        // The shared notifier is moved into the lambda, so the thread holds it for as long as it
        // runs; the connection is held only by reference.
        run_reminder_pass(connection, *notifier, delay, std::move(stop));
      }) {}

}  // namespace kestrova::services
