/*
 * Checks reminder input and hands it to the reminder queries, each run inside the connection's
 * `with`. Dates the user typed are parsed by due_date_or_fail before the lock is taken, so a bad
 * date fails without holding the lock or touching a row. create_reminder also checks the type
 * first. The remaining commands forward an id, and some text, to one query each.
 */
#include "commands/reminder_commands.h"

#include "utils/calendar_date.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

// Turns the parser's empty answer into a CommandError that quotes the text as typed. On success
// the parsed date is moved out, so the stored form is the parser's, not the user's.
std::string due_date_or_fail(const std::string& text) {
  auto date = parse_due_date(text);
  if (!date) throw CommandError("Could not parse date: " + text);
  return std::move(*date);
}

}  // namespace

std::vector<db::Reminder> list_reminders(db::DbConnection& connection,
                                         const std::optional<std::string>& archive_id) {
  return connection.with([&](db::Db& db) {
    // An absent archive_id lists across all archives; a present one, even an empty one, filters by
    // it.
    return archive_id ? db::list_visible_reminders_of_archive(db, *archive_id)
                      : db::list_visible_reminders(db);
  });
}

std::string create_reminder(db::DbConnection& connection, const CreateReminderRequest& request) {
  if (!db::is_reminder_type(request.reminder_type))
    throw CommandError("Unknown reminder type: " + request.reminder_type);
  // Building the record calls due_date_or_fail, so the date is checked after the type and still
  // before locking.
  const db::NewReminder reminder{request.archive_id,
                                 request.document_id,
                                 request.reminder_type,
                                 request.title,
                                 due_date_or_fail(request.due_date),
                                 request.notes,
                                 request.suggested};
  return connection.with([&](db::Db& db) { return db::upsert_reminder(db, reminder); });
}

void update_reminder(db::DbConnection& connection, const std::string& id, const std::string& title,
                     const std::string& due_date, const std::optional<std::string>& notes) {
  const std::string date = due_date_or_fail(due_date);
  connection.with([&](db::Db& db) { db::update_reminder(db, id, title, date, notes); });
}

void accept_reminder(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::accept_reminder(db, id); });
}

void reject_reminder(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::reject_reminder(db, id); });
}

void delete_reminder(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::delete_reminder(db, id); });
}

void complete_reminder(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::complete_reminder(db, id); });
}

void snooze_reminder(db::DbConnection& connection, const std::string& id,
                     const std::string& snoozed_until) {
  // The snooze date goes through the same parser as due dates and is likewise checked outside the
  // lock.
  const std::string date = due_date_or_fail(snoozed_until);
  connection.with([&](db::Db& db) { db::snooze_reminder(db, id, date); });
}

void dismiss_reminder(db::DbConnection& connection, const std::string& id,
                      const std::string& reason) {
  connection.with([&](db::Db& db) { db::dismiss_reminder(db, id, reason); });
}

int64_t count_due_tasks(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::count_due_reminders(db); });
}

int64_t count_suggested_reminders(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::count_suggested_reminders(db); });
}

}  // namespace kestrova::commands
