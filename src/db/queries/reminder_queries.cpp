/*
 * Maps the reminders table to Reminder records and runs each step of a reminder's life. Reads
 * share one column list and join, read back by row_to_reminder in the same order, and are narrowed
 * by two WHERE fragments: visible rows for the page, active ones for due lists and counts.
 * upsert_reminder checks rejected, set-aside and live rows of the same document and type before
 * inserting. Other writes are single statements keyed by id. Suggestions of a replaced document
 * version are dismissed with kReplacedVersionReason and reopened by that same reason.
 */
#include "db/queries/reminder_queries.h"

#include <array>
#include <limits>

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

// Stored as text on every insert; row_to_reminder parses it back through advance_days_from, so a
// new row reads as {90, 30, 7, 1}.
constexpr std::string_view kDefaultAdvanceDays = "[90,30,7,1]";

// Rows the page works with: of a live archive, neither dismissed nor rejected.
constexpr std::string_view kVisibleCondition =
    "r.status != 'dismissed' AND r.is_rejected = 0 AND a.trashed_at IS NULL";

// Accepted reminders that want attention now: open, or back from a snooze.
constexpr std::string_view kActiveCondition =
    "r.status NOT IN ('done', 'dismissed') AND r.is_suggested = 0 AND r.is_rejected = 0 "
    "AND (r.status != 'snoozed' OR r.snoozed_until <= date('now', 'localtime')) "
    "AND a.trashed_at IS NULL";

// One element that is not an integer within int32 empties the whole list rather than being
// skipped: [90,"x"] and [3000000000] both give an empty vector, and a non-array value gives one
// too.
std::vector<int32_t> advance_days_from(const std::string& text) {
  const Json value = json_value_or(text, nullptr);
  if (!value.is_array()) return {};
  std::vector<int32_t> days;
  for (const auto& item : value) {
    if (!item.is_number_integer()) return {};
    // Unsigned and signed values are bounded apart, because a positive value held as unsigned may
    // lie beyond what int64_t holds.
    if (item.is_number_unsigned()) {
      if (item.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return {};
    } else {
      const auto v = item.get<int64_t>();
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return {};
    }
    // Both branches have bounded the value to int32, so reading it as int64_t and narrowing loses
    // nothing.
    days.push_back(static_cast<int32_t>(item.get<int64_t>()));
  }
  return days;
}

// Any nonzero integer counts as true; a column that read_int32 rejects makes the whole row read
// throw.
bool flag(const Statement& st, int column) { return read_int32(st, column) != 0; }

// Joins reminders, archives and documents so the condition may name r., a. and d.; callers append
// filters and ORDER BY after it.
std::string select_reminders(std::string_view condition) {
  return "SELECT " + std::string(kReminderColumns) + " FROM " + std::string(kReminderTables) +
         " WHERE " + std::string(condition);
}

// Uses the same join as select_reminders, so conditions that test a.trashed_at work here too.
int64_t count_reminders_where(const Db& db, const std::string& condition) {
  return query_one(db,
                   "SELECT COUNT(*) FROM " + std::string(kReminderTables) + " WHERE " + condition,
                   [](const Statement& st) { return st.int64(0); });
}

// The id of the first row `sql` finds for (document, type), or nothing;
// a failed look-up counts as nothing found.
template <typename... More>
std::optional<std::string> find_for_document(const Db& db, std::string_view sql,
                                             const std::string& document_id,
                                             const std::string& type, const More&... more) {
  try {
    return query_one(
        db, sql, [](const Statement& st) { return st.text(0); }, document_id, type, more...);
  } catch (const DbError&) {
    // Swallowing DbError makes a failed look-up lead upsert_reminder on to an insert instead of
    // failing.
    return std::nullopt;
  }
}

// Inserts the reminder open, or, given a reason, already dismissed with it,
// as a dismissal leaves a suggestion: no longer suggested.
std::string insert_reminder(const Db& db, const NewReminder& r,
                            std::optional<std::string_view> dismiss_reason = std::nullopt) {
  // ?9 feeds both is_auto_created and is_suggested: suggested with no reason gives is_suggested =
  // 1 AND 1 = 1 and status 'open'; with a reason, 1 AND 0 = 0, is_dismissed 1 and status
  // 'dismissed'.
  static constexpr std::string_view kSql = R"(
    INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, advance_days, notes,
                           is_auto_created, is_suggested, is_dismissed, status, dismiss_reason,
                           created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9 AND ?10 IS NULL, ?10 IS NOT NULL,
            CASE WHEN ?10 IS NULL THEN 'open' ELSE 'dismissed' END, ?10, ?11))";
  const std::string id = new_uuid_v4();
  std::optional<std::string> reason;
  // An empty optional stands for no reason, the case every ?10 IS NULL test in kSql picks out.
  if (dismiss_reason) reason.emplace(*dismiss_reason);
  execute(db, kSql, id, r.archive_id, r.document_id, r.type, r.title, r.due_date,
          kDefaultAdvanceDays, r.notes, r.suggested, reason, now_rfc3339());
  return id;
}

// Whether a newer version names the document as the one it replaces.
bool is_replaced(const Db& db, const std::string& document_id) {
  // Any document naming this one as previous_version_id counts, whether or not its archive is
  // trashed.
  return query_one(
      db, "SELECT EXISTS (SELECT 1 FROM documents WHERE previous_version_id = ?1)",
      [](const Statement& st) { return st.int64(0) != 0; }, document_id);
}

}  // namespace

OrderedJson Reminder::to_json() const {
  return {{"id", id},
          {"archiveId", archive_id},
          {"documentId", optional_member(document_id)},
          {"type", type},
          {"title", title},
          {"dueDate", due_date},
          {"advanceDays", advance_days},
          {"repeat", optional_member(repeat)},
          {"notes", optional_member(notes)},
          {"isAutoCreated", is_auto_created},
          {"isDismissed", is_dismissed},
          {"isSuggested", is_suggested},
          {"status", status},
          {"snoozedUntil", optional_member(snoozed_until)},
          {"dismissReason", optional_member(dismiss_reason)},
          {"completedAt", optional_member(completed_at)},
          {"createdAt", created_at},
          {"archiveName", optional_member(archive_name)},
          {"documentName", optional_member(document_name)}};
}

// Indexes follow kReminderColumns, where the joined names sit at 13 and 14 before status;
// reordering either side shifts every later field.
Reminder row_to_reminder(const Statement& st) {
  Reminder r;
  r.id = read_text(st, 0);
  r.archive_id = read_text(st, 1);
  r.document_id = read_optional_text(st, 2);
  r.type = read_text(st, 3);
  r.title = read_text(st, 4);
  r.due_date = read_text(st, 5);
  r.advance_days = advance_days_from(read_text(st, 6));
  r.repeat = read_optional_text(st, 7);
  r.notes = read_optional_text(st, 8);
  r.is_auto_created = flag(st, 9);
  r.is_dismissed = flag(st, 10);
  r.is_suggested = flag(st, 11);
  r.created_at = read_text(st, 12);
  r.archive_name = read_optional_text(st, 13);
  r.document_name = read_optional_text(st, 14);
  r.status = read_text(st, 15);
  r.snoozed_until = read_optional_text(st, 16);
  r.dismiss_reason = read_optional_text(st, 17);
  r.completed_at = read_optional_text(st, 18);
  return r;
}

bool is_reminder_type(std::string_view type) {
  static constexpr std::array<std::string_view, 5> kTypes = {"expiry", "missing_doc", "follow_up",
                                                             "confirm", "custom"};
  for (const auto known : kTypes)
    if (type == known) return true;
  return false;
}

// Keeps notes, status and flags; returns the id so upsert_reminder can answer it directly.
std::string update_due_date_and_title(const Db& db, const std::string& id, const NewReminder& r) {
  execute(db, "UPDATE reminders SET due_date = ?1, title = ?2 WHERE id = ?3", r.due_date, r.title,
          id);
  return id;
}

std::string upsert_reminder(const Db& db, const NewReminder& r) {
  // Without a document there is nothing to match on, so each call inserts a new row, even for an
  // identical title and date.
  if (!r.document_id) return insert_reminder(db, r);
  // Only suggestions consult rejected and set-aside rows; a reminder the user creates goes
  // straight to the live look-up.
  if (r.suggested) {
    if (auto rejected = find_for_document(db,
                                          "SELECT id FROM reminders WHERE document_id = ?1 "
                                          "AND type = ?2 AND is_rejected = 1 LIMIT 1",
                                          *r.document_id, r.type))
      return *rejected;
    // Drawn from what a replaced version said, the suggestion is set aside as
    // the replacement set aside that version's own; it comes back with them
    // should the newer version be taken back.
    // A suggestion made again replaces the one set aside before, so that
    // taking the newer version back reopens one, not many.
    if (is_replaced(db, *r.document_id)) {
      const auto set_aside = find_for_document(
          db,
          "SELECT id FROM reminders WHERE document_id = ?1 AND type = ?2 "
          "AND status = 'dismissed' AND dismiss_reason = ?3 AND is_rejected = 0 LIMIT 1",
          *r.document_id, r.type, std::string(kReplacedVersionReason));
      // No earlier set-aside row: the suggestion is created dismissed, so it stays hidden while
      // the newer version stands.
      if (!set_aside) return insert_reminder(db, r, kReplacedVersionReason);
      // An earlier one exists: only its date and title move, so this document and type keep a
      // single set-aside row.
      return update_due_date_and_title(db, *set_aside, r);
    }
  }
  // Snoozed and done rows count as live here, since only dismissed and rejected ones are excluded;
  // a repeat call moves their date rather than adding a row.
  auto live = find_for_document(db,
                                "SELECT id FROM reminders WHERE document_id = ?1 AND type = ?2 "
                                "AND status != 'dismissed' AND is_rejected = 0 LIMIT 1",
                                *r.document_id, r.type);
  if (!live) return insert_reminder(db, r);
  return update_due_date_and_title(db, *live, r);
}

// Completed by the documents whose suggestions go, in parentheses.
constexpr std::string_view kDismissOpenSuggestionsOf = R"(
    UPDATE reminders SET status = 'dismissed', is_dismissed = 1, is_suggested = 0,
                         dismiss_reason = ?1
    WHERE is_suggested = 1 AND is_rejected = 0 AND status = 'open' AND document_id IN )";

// The replaced id is bound as ?2 inside the parentheses that close the IN list; only open,
// unrejected suggestions change, so snoozed or done ones stay.
void dismiss_suggestions_of_replaced(const Db& db, const std::string& replaced_id) {
  execute(db, std::string(kDismissOpenSuggestionsOf) + "(?2)", std::string(kReplacedVersionReason),
          replaced_id);
}

// The NOT EXISTS guard keeps the rows dismissed while any document still names this one: with two
// newer versions, taking back one reopens nothing.
void reopen_suggestions_of_unreplaced(const Db& db, const std::string& document_id) {
  static constexpr std::string_view kSql = R"(
    UPDATE reminders SET status = 'open', is_dismissed = 0, is_suggested = 1,
                         dismiss_reason = NULL
    WHERE document_id = ?1 AND status = 'dismissed' AND dismiss_reason = ?2 AND is_rejected = 0
      AND NOT EXISTS (SELECT 1 FROM documents WHERE previous_version_id = ?1))";
  execute(db, kSql, document_id, std::string(kReplacedVersionReason));
}

// The same statement with a subquery in place of one id; the count is what execute answers for the
// UPDATE.
int64_t dismiss_suggestions_of_every_replaced(const Db& db) {
  return execute(db,
                 std::string(kDismissOpenSuggestionsOf) +
                     "(SELECT previous_version_id FROM documents "
                     "WHERE previous_version_id IS NOT NULL)",
                 std::string(kReplacedVersionReason));
}

// Dismissed and rejected rows drop out, but done and snoozed ones stay visible.
std::vector<Reminder> list_visible_reminders(const Db& db) {
  return query_all(db, select_reminders(kVisibleCondition) + " ORDER BY r.due_date ASC",
                   row_to_reminder);
}

std::vector<Reminder> list_visible_reminders_of_archive(const Db& db,
                                                        const std::string& archive_id) {
  return query_all(
      db, select_reminders(kVisibleCondition) + " AND r.archive_id = ?1 ORDER BY r.due_date ASC",
      row_to_reminder, archive_id);
}

// last_day is compared as text with due_date, so both must be %Y-%m-%d for the order to hold.
std::vector<Reminder> list_due_reminders(const Db& db, const std::string& last_day) {
  return query_all(
      db, select_reminders(kActiveCondition) + " AND r.due_date <= ?1 ORDER BY r.due_date ASC",
      row_to_reminder, last_day);
}

// Today comes from SQLite's local-time clock, not the caller's, matching the snooze check in
// kActiveCondition.
int64_t count_due_reminders(const Db& db) {
  return count_reminders_where(
      db, std::string(kActiveCondition) + " AND r.due_date <= date('now', 'localtime')");
}

// Uses kVisibleCondition because kActiveCondition excludes is_suggested rows and would always
// count zero.
int64_t count_suggested_reminders(const Db& db) {
  return count_reminders_where(db, std::string(kVisibleCondition) + " AND r.is_suggested = 1");
}

void update_reminder(const Db& db, const std::string& id, const std::string& title,
                     const std::string& due_date, const std::optional<std::string>& notes) {
  execute(db, "UPDATE reminders SET title = ?1, due_date = ?2, notes = ?3 WHERE id = ?4", title,
          due_date, notes, id);
}

// Sets status 'open' whatever it was, bringing a snoozed, done or dismissed row back into the
// active set.
void accept_reminder(const Db& db, const std::string& id) {
  execute(db, "UPDATE reminders SET is_suggested = 0, status = 'open' WHERE id = ?1", id);
}

// is_rejected makes upsert_reminder answer this id for later suggestions of the same document and
// type instead of writing one.
void reject_reminder(const Db& db, const std::string& id) {
  execute(db, "UPDATE reminders SET is_rejected = 1, is_suggested = 0 WHERE id = ?1", id);
}

void delete_reminder(const Db& db, const std::string& id) {
  execute(db, "DELETE FROM reminders WHERE id = ?1", id);
}

void complete_reminder(const Db& db, const std::string& id) {
  execute(db,
          "UPDATE reminders SET status = 'done', completed_at = ?1, snoozed_until = NULL "
          "WHERE id = ?2",
          now_rfc3339(), id);
}

// kActiveCondition brings the row back once snoozed_until <= date('now','localtime'), a text
// comparison that orders correctly only for `until` in %Y-%m-%d.
void snooze_reminder(const Db& db, const std::string& id, const std::string& until) {
  execute(db, "UPDATE reminders SET status = 'snoozed', snoozed_until = ?1 WHERE id = ?2", until,
          id);
}

// Leaves is_suggested and is_rejected as they are; kVisibleCondition hides the row through its
// status alone.
void dismiss_reminder(const Db& db, const std::string& id, const std::string& reason) {
  execute(db,
          "UPDATE reminders SET status = 'dismissed', dismiss_reason = ?1, is_dismissed = 1 "
          "WHERE id = ?2",
          reason, id);
}

}  // namespace kestrova::db
