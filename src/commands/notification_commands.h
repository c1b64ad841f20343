#pragma once
// The notification commands. Each holds the connection lock for its whole
// body and throws DbError with the engine's message or PoisonedLock.
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/notification_queries.h"

namespace kestrova::commands {

inline constexpr int64_t kDefaultNotificationLimit = 50;

std::vector<db::Notification> list_notifications(db::DbConnection& connection, int64_t limit);
int64_t notification_unread_count(db::DbConnection& connection);
void mark_notification_read(db::DbConnection& connection, const std::string& id);
void mark_all_notifications_read(db::DbConnection& connection);
// True when the row was stored, false when its deduplication key was taken.
bool create_notification(db::DbConnection& connection, const db::NewNotification& notification);

}  // namespace kestrova::commands
