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
// unsafe name, an unknown archive, an unset storage root.
struct ImportRefused : Error {
  using Error::Error;
};

// Copies the file to "{archive}/{name}" (or its next version) under the root,
// then records the document, its link and its full-text row as one change.
// Throws ImportRefused, IoError or DbError; on any failure neither the copied
// file nor a row stays. The caller holds the database lock.
Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root);

}  // namespace kestrova::db
