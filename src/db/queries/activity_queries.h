#pragma once
// The activity log (the timeline of archives and their documents, written by
// the page) and the user's resolutions of conflicting field values, one per
// archive and conflict signature. Values are stored as given and never
// interpreted. The caller holds the database lock, except where stated.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct ActivityEntry {
  std::string id;
  std::optional<std::string> archive_id;
  std::optional<std::string> document_id;
  std::string kind;
  Json detail;  // the stored text parsed; {} when it is not JSON
  std::optional<std::string> user_id;
  std::string created_at;
  std::optional<std::string> archive_name;

  OrderedJson to_json() const;
};

struct NewActivity {
  std::optional<std::string> archive_id;
  std::optional<std::string> document_id;
  std::string kind;
  std::optional<std::string> detail;  // JSON text, stored unchecked; absent: "{}"
};

struct ConflictResolution {
  std::string id;
  std::string archive_id;
  std::string signature;
  std::string field_type;
  std::string decision;
  std::optional<std::string> chosen_value;
  std::optional<std::string> note;
  std::string created_at;

  OrderedJson to_json() const;
};

struct ConflictDecision {
  std::string archive_id;
  std::string signature;
  std::string field_type;
  std::string decision;
  std::optional<std::string> chosen_value;
  std::optional<std::string> note;
};

// Stores the entry with a new id and the current time; `user_id` stays NULL.
void insert_activity(const Db& db, const NewActivity& entry);

// One archive's entries, newest first, with `archiveName` null. A negative
// limit means no limit; a negative offset counts as 0. Throws DbError.
std::vector<ActivityEntry> list_archive_activity(const Db& db, const std::string& archive_id,
                                                 int64_t limit, int64_t offset);

// Entries of every archive (of one kind when `kind` is given, by exact
// equality), newest first, each with its archive's name whether the archive
// is live or trashed; null when there is none or it was purged.
std::vector<ActivityEntry> list_all_activity(const Db& db, const std::optional<std::string>& kind,
                                             int64_t limit, int64_t offset);

// Takes the connection lock itself. The first decision of an (archive,
// signature) pair inserts a row; later ones rewrite its decision, chosen
// value, note and time (absent values clear), keeping its id and field type.
void upsert_conflict_resolution(DbConnection& connection, const ConflictDecision& decision);

// One archive's resolutions, most recently decided first. Throws DbError.
std::vector<ConflictResolution> list_conflict_resolutions(const Db& db,
                                                          const std::string& archive_id);

}  // namespace kestrova::db
