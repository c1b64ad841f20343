#pragma once
// The version history of a document, and the restore of an older version as a
// new newest version (an older row is never made current again in place).
// The caller holds the database lock for the whole call, file copy included.
#include <cstdint>
#include <string>
#include <vector>

#include "db/queries/document_records.h"
#include "db/sqlite.h"
#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct DocumentVersion {
  std::string id;
  int32_t version = 1;
  std::string filename;
  std::string uploaded_at;
  int64_t size_bytes = 0;
  std::string relative_path;

  OrderedJson to_json() const;
};

// A restore that cannot go ahead, with its own text: no current version, a
// missing source file, a taken destination, a path outside the storage root.
struct RestoreRefused : Error {
  using Error::Error;
};

// The document and every older version it leads back to through
// previous_version_id, trashed ones included, lowest version first. Each
// document is visited once, so a cycle in the chain ends the walk. An unknown
// id gives an empty list. Throws DbError.
std::vector<DocumentVersion> list_document_versions(const Db& db, const std::string& id);

// Copies the version's file into a new version after the archive's newest one
// of that name and answers the new document, with the extraction of the
// version it copies when that one was processed (else pending, no text). Answers the
// version unchanged when it is the newest. The file is copied under a hidden
// name, recorded for the next start's recovery, moved into place without
// replacing anything, its name flushed before the rows are committed, and
// removed again when the rows cannot be inserted. Throws StorageRootRefused,
// RestoreRefused, ArchiveInTrash, IoError, NoRows (unknown id, or a version in
// no archive) or DbError.
Document restore_document_version(const Db& db, const std::string& version_id,
                                  const std::string& storage_root);

}  // namespace kestrova::db
