#pragma once
// The start-up reminder pass: once per start, shortly after start-up, every
// accepted reminder that is overdue or due within 30 days becomes a
// "task_due" notification (once per reminder and due date) and a desktop
// notification (at every start). Every failure is silent.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "db/connection.h"
#include "db/queries/reminder_queries.h"
#include "platform/notifier.h"

namespace kestrova::services {

inline constexpr std::chrono::milliseconds kReminderPassDelay{2000};
inline constexpr const char* kReminderNotificationTitle = "Kestrova — Reminder";

// "overdue by {n} day(s)", "due today" or "in {n} day(s)" counted in calendar
// days from `today`; "due {due_date}" when the text is not a "%Y-%m-%d" date.
std::string day_phrase(const std::string& due_date, std::chrono::year_month_day today);

// "{archive name} — {title} ({phrase})", or "{title} ({phrase})" without an archive name.
std::string reminder_message(const db::Reminder& reminder, const std::string& phrase);

// Records the due reminders' notifications holding the connection lock, then
// shows them on `notifier` after releasing it, so commands never wait for the
// desktop. A poisoned lock or a failed query records and shows nothing; a
// failed insert or show skips only that step for that reminder.
void report_due_reminders(db::DbConnection& connection, platform::Notifier& notifier);

// Waits `delay`, then reports due reminders, unless `stop` is requested while
// it waits. Never throws.
void run_reminder_pass(db::DbConnection& connection, platform::Notifier& notifier,
                       std::chrono::milliseconds delay, std::stop_token stop);

// The pass of one start, on a thread of its own that nothing waits for.
// Destruction stops a pass that is still waiting and lets one that has begun
// finish, so the object must go before the connection does.
class ReminderPass {
 public:
  ReminderPass(db::DbConnection& connection, std::shared_ptr<platform::Notifier> notifier,
               std::chrono::milliseconds delay = kReminderPassDelay);

 private:
  std::jthread thread_;
};

}  // namespace kestrova::services
