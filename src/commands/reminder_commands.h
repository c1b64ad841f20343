#pragma once
// The reminder commands. Types and dates are checked before the connection is
// locked; each then holds the lock for its whole body and throws CommandError
// with the user's text, DbError with the engine's message, or PoisonedLock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/reminder_queries.h"

namespace kestrova::commands {

struct CreateReminderRequest {
  std::string archive_id;
  std::optional<std::string> document_id;
  std::string reminder_type;
  std::string title;
  std::string due_date;  // as the user typed it
  std::optional<std::string> notes;
  bool suggested = false;
};

// Every reminder the pages show or, given `archive_id`, those of that archive
// alone: none for an id that names no archive.
std::vector<db::Reminder> list_reminders(db::DbConnection& connection,
                                         const std::optional<std::string>& archive_id);

// Answers the id of the reminder created, moved or found. Fails with
// "Unknown reminder type: {type}" or "Could not parse date: {dueDate}".
std::string create_reminder(db::DbConnection& connection, const CreateReminderRequest& request);

// Fails with "Could not parse date: {dueDate}" before anything changes.
void update_reminder(db::DbConnection& connection, const std::string& id, const std::string& title,
                     const std::string& due_date, const std::optional<std::string>& notes);
void accept_reminder(db::DbConnection& connection, const std::string& id);
void reject_reminder(db::DbConnection& connection, const std::string& id);
void delete_reminder(db::DbConnection& connection, const std::string& id);
void complete_reminder(db::DbConnection& connection, const std::string& id);
// Fails with "Could not parse date: {snoozedUntil}" before anything changes.
void snooze_reminder(db::DbConnection& connection, const std::string& id,
                     const std::string& snoozed_until);
void dismiss_reminder(db::DbConnection& connection, const std::string& id,
                      const std::string& reason);
int64_t count_due_tasks(db::DbConnection& connection);
int64_t count_suggested_reminders(db::DbConnection& connection);

}  // namespace kestrova::commands
