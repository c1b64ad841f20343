#pragma once
// Reminders (the page's tasks) of client archives: the record, its row
// reader over one shared column list, and the statements of their life
// cycle. Every statement commits by itself; the caller holds the database
// lock for the whole call. An id that names no row changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct Reminder {
  std::string id;
  std::string archive_id;
  std::optional<std::string> document_id;
  std::string type;
  std::string title;
  std::string due_date;
  std::vector<int32_t> advance_days;
  std::optional<std::string> repeat;
  std::optional<std::string> notes;
  bool is_auto_created = false;
  bool is_dismissed = false;
  bool is_suggested = false;
  std::string status;
  std::optional<std::string> snoozed_until;
  std::optional<std::string> dismiss_reason;
  std::optional<std::string> completed_at;
  std::string created_at;
  std::optional<std::string> archive_name;
  std::optional<std::string> document_name;

  OrderedJson to_json() const;
};

// The 19 columns `row_to_reminder` reads, in its order, and the tables they
// come from: `reminders r`, its archive `a` and its document `d`, if any.
inline constexpr std::string_view kReminderColumns =
    "r.id, r.archive_id, r.document_id, r.type, r.title, r.due_date, r.advance_days, r.repeat, "
    "r.notes, r.is_auto_created, r.is_dismissed, r.is_suggested, r.created_at, "
    "a.name AS archive_name, d.filename AS document_name, r.status, r.snoozed_until, "
    "r.dismiss_reason, r.completed_at";
inline constexpr std::string_view kReminderTables =
    "reminders r JOIN archives a ON a.id = r.archive_id "
    "LEFT JOIN documents d ON d.id = r.document_id";

// Reads the row's 19 reminder columns. Text that is not a JSON list of 32-bit
// integers gives no advance days. Throws DbError when a required column is
// not text or a flag is not a 32-bit integer.
Reminder row_to_reminder(const Statement& st);

// The five types a reminder may be created with.
bool is_reminder_type(std::string_view type);

struct NewReminder {
  std::string archive_id;
  std::optional<std::string> document_id;
  std::string type;
  std::string title;
  std::string due_date;  // already "%Y-%m-%d"
  std::optional<std::string> notes;
  bool suggested = false;
};

// Creates the reminder, or, for a document that already has a live (neither
// dismissed nor rejected) reminder of this type, moves that one's due date
// and title. A suggestion the user once rejected for the document and type
// is never made again: its id is answered and nothing is written. Any other
// suggestion for a document that a newer version replaces is created
// dismissed with kReplacedVersionReason, live ones left as they are. Answers
// the id of the row created, moved or found. Throws DbError.
std::string upsert_reminder(const Db& db, const NewReminder& reminder);

// The reason a suggestion carries when a newer version replaced its document.
inline constexpr std::string_view kReplacedVersionReason = "Replaced by a newer version";

// Dismisses the unanswered suggestions of a document that a newer version
// replaces: they speak of what that version said, and no current document
// says it any more. Reminders the user accepted, or rejected, stay as they
// are. Throws DbError.
void dismiss_suggestions_of_replaced(const Db& db, const std::string& replaced_id);

// Reopens, as suggestions, the reminders of the document dismissed with
// kReplacedVersionReason, unless a document still names it as its previous
// version: for a newer version taken back before it was ever in place.
// Throws DbError.
void reopen_suggestions_of_unreplaced(const Db& db, const std::string& document_id);

// The same for every document that a newer version names, for libraries whose
// versions replaced others before suggestions went with them; answers how
// many were dismissed. Throws DbError.
int64_t dismiss_suggestions_of_every_replaced(const Db& db);

// Every reminder of a live archive that is neither dismissed nor rejected,
// by due date. Throws DbError, also for one unreadable row.
std::vector<Reminder> list_visible_reminders(const Db& db);

// The same, of the archive `archive_id` alone: none for an id that names no
// archive, or one in the trash. Throws DbError, also for one unreadable row.
std::vector<Reminder> list_visible_reminders_of_archive(const Db& db,
                                                        const std::string& archive_id);

// Accepted, open (or whose snooze has ended today, local time) reminders of
// live archives due on or before `last_day` ("%Y-%m-%d"), overdue ones
// included, by due date. Throws DbError, also for one unreadable row.
std::vector<Reminder> list_due_reminders(const Db& db, const std::string& last_day);

// How many reminders `list_due_reminders` would give up to today's local
// date, as the database reckons it. Throws DbError.
int64_t count_due_reminders(const Db& db);

// How many reminders `list_visible_reminders` gives that still wait to be
// accepted or rejected, without reading them. Throws DbError.
int64_t count_suggested_reminders(const Db& db);

// Replaces title, due date and notes (absent notes clear them); state stays.
void update_reminder(const Db& db, const std::string& id, const std::string& title,
                     const std::string& due_date, const std::optional<std::string>& notes);
// Open and no longer suggested; snooze date, completion and flags stay.
void accept_reminder(const Db& db, const std::string& id);
// Hidden for good and no longer suggested; status stays.
void reject_reminder(const Db& db, const std::string& id);
void delete_reminder(const Db& db, const std::string& id);
// Done now; a snooze date is cleared.
void complete_reminder(const Db& db, const std::string& id);
void snooze_reminder(const Db& db, const std::string& id, const std::string& until);
void dismiss_reminder(const Db& db, const std::string& id, const std::string& reason);

}  // namespace kestrova::db
