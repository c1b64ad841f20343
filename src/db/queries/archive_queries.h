#pragma once
// Creating, listing, summarising, pinning and updating client archives. Each
// statement commits by itself; the caller holds the database lock for the
// whole call, read-back included.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/document_records.h"
#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct NewArchive {
  std::string name;
  std::string type;
  std::optional<std::string> avatar;
  std::optional<std::map<std::string, std::string>> fields;  // absent: "{}"
  std::optional<std::vector<std::string>> tags;              // absent: "[]"
  std::optional<std::string> template_id;
};

// Present members replace the stored ones; absent members stay as they are.
struct ArchiveChanges {
  std::optional<std::string> name;
  std::optional<std::string> avatar;
  std::optional<std::map<std::string, std::string>> fields;
  std::optional<std::vector<std::string>> tags;
};

struct ArchiveSummary {
  std::string id;
  std::string name;
  std::string type;
  std::optional<std::string> template_id;
  std::optional<std::string> pinned_at;
  std::string updated_at;
  std::vector<std::string> tags;
  int64_t file_count = 0;
  std::optional<std::string> next_expiry;
  int64_t overdue_count = 0;
  int64_t expiring_count = 0;
  std::vector<std::string> doc_types;

  void write_json(JsonWriter& writer) const;
  OrderedJson to_json() const;
};

// Inserts the archive with a new id, unpinned and live, and answers it as
// read back. Throws DbError (a type outside the four allowed fails the CHECK).
Archive insert_archive(const Db& db, const NewArchive& archive);

// Every live archive, most recently updated first.
std::vector<Archive> list_live_archives(const Db& db);

// Live archives with the counts of their current documents: pinned first
// (latest pin leading), then by newest update. A negative limit means all.
std::vector<ArchiveSummary> list_archive_summaries(const Db& db, int64_t limit, int64_t offset);

// Pinning stamps the current time (again, when already pinned); updated_at stays.
// An id that names no archive changes nothing and is not an error.
void set_archive_pinned(const Db& db, const std::string& id, bool pinned);

// Applies the present changes in the order name, avatar, fields, tags, all
// stamped with one update time, and answers the archive as read back. Not
// atomic: a failing statement leaves the earlier ones applied. Throws NoRows
// when the id names no archive.
Archive update_archive(const Db& db, const std::string& id, const ArchiveChanges& changes);

// A group_concat of document types as a list; empty pieces are dropped.
std::vector<std::string> split_doc_types(const std::optional<std::string>& joined);

}  // namespace kestrova::db
