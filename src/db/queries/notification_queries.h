#pragma once
// The notification store: messages for the user that producers write at any
// time, each event once per deduplication key, listed unread first and marked
// read once. The caller holds the database lock for the whole call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct NewNotification {
  std::string kind;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> archive_id;
  std::optional<std::string> document_id;
  std::optional<std::string> task_id;
  std::optional<std::string> job_id;
  std::optional<std::string> dedupe_key;
};

// Inserts one notification with a new id and the current time. Answers false
// when a row with the same non-null dedupe key already exists. Throws DbError.
// The caller has the connection to itself.
bool insert_notification(const Db& db, const NewNotification& n);

struct Notification {
  std::string id;
  std::string kind;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> archive_id;
  std::optional<std::string> document_id;
  std::optional<std::string> task_id;
  std::optional<std::string> job_id;
  std::optional<std::string> dedupe_key;
  std::string created_at;
  std::optional<std::string> read_at;

  OrderedJson to_json() const;
};

// Reads the 11 columns in the record's order. Throws DbError when a
// required column is not text or an optional one is neither text nor NULL.
Notification row_to_notification(const Statement& st);

// At most `limit` notifications (a negative limit: all), unread ones first,
// newest first within each group. Throws DbError, also for one unreadable row.
std::vector<Notification> list_notifications(const Db& db, int64_t limit);

int64_t count_unread_notifications(const Db& db);

// Stamps the current time on the notification unless it was read before, so
// the first read time stays.
void mark_notification_read(const Db& db, const std::string& id);
void mark_all_notifications_read(const Db& db);

}  // namespace kestrova::db
