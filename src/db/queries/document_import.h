#pragma once
// Importing a file on disk as a new document of an archive: copied (never
// moved) under the storage root, versioned by name, refused when the archive
// already holds the same bytes.
#include <optional>
#include <string>

#include "db/queries/document_records.h"
#include "db/sqlite.h"
#include "utils/errors.h"

namespace kestrova::db {

struct ImportRequest {
  std::string archive_id;
  std::string source_path;
  std::optional<std::string> filename;   // absent: the last component of source_path
  std::optional<std::string> file_date;  // stored unchanged
};

// A refusal with its own text: "duplicate:<id>", an existing destination, an
// unsafe name, an unknown archive.
struct ImportRefused : Error {
  using Error::Error;
};

// Copies the file to "{archive}/{name}" (or its next version) under an absolute
// root and records the document and its link (no full-text row: that comes
// with its text). Throws ImportRefused, StorageRootRefused, IoError or DbError,
// leaving no file and no row. The caller holds the database lock.
Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root);

}  // namespace kestrova::db
