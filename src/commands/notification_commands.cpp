/*
 * Each notification command runs its one query inside connection.with, so reads and marks hold the
 * connection lock throughout. The list limit is forwarded unchanged, with no clamp like the job
 * list's.
 */
#include "commands/notification_commands.h"

namespace kestrova::commands {

std::vector<db::Notification> list_notifications(db::DbConnection& connection, int64_t limit) {
  return connection.with([&](db::Db& db) { return db::list_notifications(db, limit); });
}

int64_t notification_unread_count(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::count_unread_notifications(db); });
}

void mark_notification_read(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::mark_notification_read(db, id); });
}

void mark_all_notifications_read(db::DbConnection& connection) {
  connection.with([](db::Db& db) { db::mark_all_notifications_read(db); });
}

bool create_notification(db::DbConnection& connection, const db::NewNotification& notification) {
  // The insert's boolean passes through as is: false means the deduplication key already existed.
  return connection.with([&](db::Db& db) { return db::insert_notification(db, notification); });
}

}  // namespace kestrova::commands
