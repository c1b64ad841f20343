#pragma once
// Importing a file on disk as a new document of an archive: copied (never
// moved) under the storage root, versioned by name, refused when the archive
// already holds the same bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/queries/document_records.h"
#include "db/sqlite.h"
#include "utils/errors.h"
#include "utils/hashed_copy.h"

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

// The last named component of a source path, "." and empty components
// skipped, with invalid UTF-8 replaced; "" when it is ".." or there is none.
std::string last_component(std::string_view path);

// Throws ImportRefused ("Invalid file name: ...") unless `is_one_path_component`.
void require_one_path_component(std::string_view name);

// The refusal of a name that the drive of the storage root cannot hold.
ImportRefused name_not_held(std::string_view filename);

// The relative path to record for a file placed at `placed` for
// `relative_path` and kept by the drive at `kept` (see `KeptNameCheck`; a FAT
// drive drops a trailing dot): `relative_path` with the kept name. Throws
// ImportRefused when a document already names the kept path. Throws DbError.
std::string kept_relative_path(const Db& db, const std::string& relative_path,
                               const std::filesystem::path& placed,
                               const std::filesystem::path& kept);

// A file filed into an archive in the trash would be destroyed with it when
// the trash is emptied: "This archive is in the trash: restore it first."
struct ArchiveInTrash : ImportRefused {
  ArchiveInTrash();
};

// Every path that files a document into an archive asks this first. Throws
// ImportRefused unless the id is one path component ("Invalid archive id")
// that names an archive row ("Archive not found: {id}"), and ArchiveInTrash
// when that archive is in the trash.
void require_live_archive(const Db& db, const std::string& archive_id);

// Copies the file to "{archive}/{name}" (or its next version) under an absolute
// root and records the document and its link (no full-text row: that comes
// with its text). Bytes the archive already holds are refused
// ("duplicate:<id>"), unless that document's stored file is damaged: the
// copy then mends it (see `mend_stored_file`), the existing document is
// answered and `*mended` (when given) set. Throws ImportRefused (ArchiveInTrash
// among them), StorageRootRefused, IoError or DbError, leaving no file and no
// row. The caller holds the database lock.
Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root, bool* mended = nullptr);

}  // namespace kestrova::db
