#include "db/queries/notification_queries.h"

#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {

bool insert_notification(const Db& db, const NewNotification& n) {
  // The partial unique index on dedupe_key turns a repeated event into an ignored insert.
  static constexpr std::string_view kSql = R"(
    INSERT OR IGNORE INTO notifications
      (id, kind, title, body, archive_id, document_id, task_id, job_id, dedupe_key, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))";
  return execute(db, kSql, new_uuid_v4(), n.kind, n.title, n.body, n.archive_id, n.document_id,
                 n.task_id, n.job_id, n.dedupe_key, now_rfc3339()) > 0;
}

}  // namespace kestrova::db
