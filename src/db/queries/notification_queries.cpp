/*
 * Stores user notifications: inserts rows with a fresh uuid and the current time, letting the
 * dedupe index swallow repeats, reads rows into Notification records and their JSON form, lists
 * unread before read, and stamps read times only once.
 */
#include "db/queries/notification_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {

bool insert_notification(const Db& db, const NewNotification& n) {
  // The partial unique index on dedupe_key turns a repeated event into an ignored insert.
  static constexpr std::string_view kSql = R"(
    INSERT OR IGNORE INTO notifications
      (id, kind, title, body, archive_id, document_id, task_id, job_id, dedupe_key, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))";
  // execute answers the number of changed rows; an insert ignored by OR IGNORE changes none, so
  // the call answers false.
  return execute(db, kSql, new_uuid_v4(), n.kind, n.title, n.body, n.archive_id, n.document_id,
                 n.task_id, n.job_id, n.dedupe_key, now_rfc3339()) > 0;
}

OrderedJson Notification::to_json() const {
  return {{"id", id},
          {"kind", kind},
          {"title", title},
          {"body", optional_member(body)},
          {"archiveId", optional_member(archive_id)},
          {"documentId", optional_member(document_id)},
          {"taskId", optional_member(task_id)},
          {"jobId", optional_member(job_id)},
          {"dedupeKey", optional_member(dedupe_key)},
          {"createdAt", created_at},
          {"readAt", optional_member(read_at)}};
}

Notification row_to_notification(const Statement& st) {
  Notification n;
  // Indexes 0 to 10 follow the SELECT column order in list_notifications; the two must change
  // together.
  n.id = read_text(st, 0);
  n.kind = read_text(st, 1);
  n.title = read_text(st, 2);
  n.body = read_optional_text(st, 3);
  n.archive_id = read_optional_text(st, 4);
  n.document_id = read_optional_text(st, 5);
  n.task_id = read_optional_text(st, 6);
  n.job_id = read_optional_text(st, 7);
  n.dedupe_key = read_optional_text(st, 8);
  n.created_at = read_text(st, 9);
  n.read_at = read_optional_text(st, 10);
  return n;
}

std::vector<Notification> list_notifications(const Db& db, int64_t limit) {
  // Every created_at comes from the insert in one form, so text order is time order.
  static constexpr std::string_view kSql = R"(
    SELECT id, kind, title, body, archive_id, document_id, task_id, job_id, dedupe_key,
           created_at, read_at
    FROM notifications
    ORDER BY read_at IS NOT NULL, created_at DESC
    LIMIT ?1)";
  // `read_at IS NOT NULL` is 0 for unread and 1 for read rows, so ascending order puts every
  // unread row first; SQLite treats a negative LIMIT as no limit.
  return query_all(db, kSql, row_to_notification, limit);
}

int64_t count_unread_notifications(const Db& db) {
  return query_one(db, "SELECT COUNT(*) FROM notifications WHERE read_at IS NULL",
                   [](const Statement& st) { return st.int64(0); });
}

void mark_notification_read(const Db& db, const std::string& id) {
  // An unknown id, or one already read, matches no row and changes nothing without error.
  execute(db, "UPDATE notifications SET read_at = ?1 WHERE id = ?2 AND read_at IS NULL",
          now_rfc3339(), id);
}

void mark_all_notifications_read(const Db& db) {
  // The same guard keeps earlier read times; only rows still unread get this call's time.
  execute(db, "UPDATE notifications SET read_at = ?1 WHERE read_at IS NULL", now_rfc3339());
}

}  // namespace kestrova::db
