/*
 * Thin commands over the activity and conflict queries: all but one run their query inside
 * connection.with, which holds the connection lock for that one call and hands back whatever the
 * lambda returns.
 */
#include "commands/activity_commands.h"

namespace kestrova::commands {

void log_activity(db::DbConnection& connection, const db::NewActivity& entry) {
  connection.with([&](db::Db& db) { db::insert_activity(db, entry); });
}

std::vector<db::ActivityEntry> list_activity(db::DbConnection& connection,
                                             const std::string& archive_id, int64_t limit,
                                             int64_t offset) {
  return connection.with(
      [&](db::Db& db) { return db::list_archive_activity(db, archive_id, limit, offset); });
}

std::vector<db::ActivityEntry> list_all_activity(db::DbConnection& connection,
                                                 const std::optional<std::string>& kind,
                                                 int64_t limit, int64_t offset) {
  // A kind of none is passed to the query as is, leaving it to the query to decide what an
  // unfiltered listing holds.
  return connection.with(
      [&](db::Db& db) { return db::list_all_activity(db, kind, limit, offset); });
}

// Unlike its neighbours, this hands the connection itself to the query rather than a Db inside
// with, so taking the lock is left to upsert_conflict_resolution.
void resolve_conflict(db::DbConnection& connection, const db::ConflictDecision& decision) {
  db::upsert_conflict_resolution(connection, decision);
}

std::vector<db::ConflictResolution> list_conflict_resolutions(db::DbConnection& connection,
                                                              const std::string& archive_id) {
  return connection.with([&](db::Db& db) { return db::list_conflict_resolutions(db, archive_id); });
}

}  // namespace kestrova::commands
