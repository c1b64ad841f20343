#pragma once
#include <optional>
#include <string>

#include "db/sqlite.h"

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

}  // namespace kestrova::db
