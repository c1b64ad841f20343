#pragma once
// The building blocks of filing a file into an archive: the duplicate and
// version lookups, the stored relative path, and the rows. None moves a file;
// the caller holds the database lock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/queries/document_records.h"
#include "db/sqlite.h"

namespace kestrova::db {

struct VersionRef {
  std::string id;
  int32_t version = 1;
};

// The values of a new document row; everything else takes its default.
struct NewDocumentRow {
  std::string archive_id;
  std::string filename;
  std::string relative_path;
  std::string file_type;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::string file_hash;
  int64_t version = 1;
  std::optional<std::string> previous_version_id;
  std::optional<std::string> file_date;
};

// A document of the archive, not trashed, with this content hash; superseded
// versions count. Throws DbError.
std::optional<std::string> find_duplicate_in_archive(const Db& db, const std::string& archive_id,
                                                     const std::string& file_hash);

// The archive's non-trashed document of this name (?2) with the highest
// version (?1 the archive), superseded ones included. Names match with only
// A-Z folded.
inline constexpr std::string_view kLatestVersionSql = R"(
    SELECT d.id, d.version FROM documents d JOIN archive_documents ad ON ad.document_id = d.id
    WHERE ad.archive_id = ?1 AND lower(d.filename) = lower(?2)
      AND d.trashed_at IS NULL
    ORDER BY d.version DESC
    LIMIT 1)";

// The row `kLatestVersionSql` finds, if any. Throws DbError.
std::optional<VersionRef> find_latest_version(const Db& db, const std::string& archive_id,
                                              const std::string& filename);

struct StemAndExtension {
  std::string_view stem;
  std::optional<std::string_view> extension;  // without its dot
};

// The last component of `filename` split at its last ".". A leading "." does
// not start an extension (".env" is all stem); a trailing one gives an empty
// extension ("notes." keeps its dot). A last component "", "." or ".." gives
// the whole text as stem.
StemAndExtension split_name(std::string_view filename);

// "{archive}/{name}" for version 1 or less; later versions put ".v{n}"
// between the stem and the extension of the name's last component, the stem
// shortened when the name would not fit one folder entry.
std::string build_relative_path(std::string_view archive_id, std::string_view filename,
                                int64_t version);

// Where a new document's file goes: `build_relative_path`, unless a document
// (a trashed one too) names that path or an entry is there under the
// absolute `storage_root`; then the first free of "{stem} (2)", "{stem} (3)",
// ... with the version and extension after them ("lease (2).txt",
// "lease.v2 (2).txt"), so a trashed namesake keeps its file for a restore.
// Throws DbError, LeavesStorageRoot.
std::string free_relative_path(const Db& db, const std::string& storage_root,
                               std::string_view archive_id, std::string_view filename,
                               int64_t version);

// Inserts the document row (pending, no tags, no fields, uploaded now) and its
// link to the archive as one change, and answers the document. A replaced
// previous version loses its open suggestions in that change. Throws DbError;
// nothing stays when either insert fails.
Document insert_document_with_archive(const Db& db, const NewDocumentRow& row);

// Deletes a document row that an import has just inserted, with its link to
// the archive (nothing else names it yet), and gives the version it was to
// replace back the suggestions its insert dismissed, as one change. Throws
// DbError.
void remove_new_document(const Db& db, const std::string& document_id);

// Whether a document's stored path might name the file at `file`: one whose
// relative path ends it, whatever the storage root was. The test errs
// towards keeping the file. Throws DbError.
bool named_by_a_document(const Db& db, const std::filesystem::path& file);

// Records that an unfiled document now lives at `relative_path` as the given
// version, and links it to the archive (added now), as one change, in which a
// replaced previous version loses its open suggestions. Moves no file. Throws
// DbError.
void file_document_into_archive(const Db& db, const std::string& document_id,
                                const std::string& archive_id, const std::string& relative_path,
                                int64_t version,
                                const std::optional<std::string>& previous_version_id);

}  // namespace kestrova::db
