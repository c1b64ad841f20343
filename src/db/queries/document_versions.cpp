#include "db/queries/document_versions.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "db/column_reads.h"
#include "db/queries/document_import.h"
#include "db/queries/field_value_index.h"
#include "db/queries/fts_queries.h"
#include "db/queries/import_queries.h"
#include "db/queries/import_staging.h"
#include "db/queries/storage_root_presence.h"
#include "utils/hashed_copy.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

DocumentVersion row_to_document_version(const Statement& st) {
  DocumentVersion v;
  v.id = read_text(st, 0);
  v.filename = read_text(st, 1);
  v.version = read_int32(st, 2);
  v.uploaded_at = read_text(st, 3);
  v.size_bytes = read_int64(st, 4);
  v.relative_path = read_text(st, 5);
  return v;
}

// The first archive the version is linked to: a version in several archives
// is restored into that one only.
std::string archive_of(const Db& db, const std::string& document_id) {
  return query_one(
      db, "SELECT archive_id FROM archive_documents WHERE document_id = ?1 LIMIT 1",
      [](const Statement& st) { return read_text(st, 0); }, document_id);
}

// Stored paths and names come from the database; none may lead a copy
// outside the storage root.
fs::path path_under_root(const std::string& storage_root, const std::string& relative_path) {
  if (!stays_inside_root(relative_path)) {
    throw RestoreRefused("Refusing a path outside the storage root: " + relative_path);
  }
  return path_in_storage_root(storage_root, relative_path);
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The no-replace move is the existence check, so nothing is overwritten.
fs::path place_or_refuse(StagedImport& staged, const fs::path& target) {
  try {
    return staged.record.place(staged.copy, target);
  } catch (const DestinationExists&) {
    throw RestoreRefused("Destination file already exists; refusing to overwrite: " +
                         target.string());
  } catch (const NameRefused&) {
    throw RestoreRefused("The drive of the storage location cannot hold the file name \"" +
                         target.filename().string() + "\".");
  }
}

NewDocumentRow next_version_row(const Db& db, const std::string& storage_root, const Document& old,
                                const std::string& archive_id, const VersionRef& newest) {
  NewDocumentRow row;
  row.archive_id = archive_id;
  row.filename = old.filename;
  row.version = int64_t{newest.version} + 1;
  row.previous_version_id = newest.id;
  row.relative_path = free_relative_path(db, storage_root, archive_id, old.filename, row.version);
  row.file_type = old.file_type;
  row.mime_type = old.mime_type;
  row.file_hash = old.file_hash;
  row.file_date = old.file_date;
  return row;
}

// The restored version holds the same bytes as `source`, so what was read from
// them carries over as it is: text, type, fields, tags, summary, title and
// description, and the full-text and field-value rows built from them. A
// source whose processing never finished gives nothing, and the copy stays
// pending for the page to process.
void carry_over_extraction(const Db& db, const std::string& source_id,
                           const std::string& restored_id) {
  static constexpr std::string_view kCopy = R"(
    UPDATE documents SET
      (ocr_text, ocr_status, ocr_languages, summary, document_type, auto_tags,
       extracted_fields, expiry_date, title, description, page_offsets) =
      (SELECT ocr_text, ocr_status, ocr_languages, summary, document_type, auto_tags,
              extracted_fields, expiry_date, title, description, page_offsets
       FROM documents WHERE id = ?2 AND ocr_status IN ('done', 'skipped'))
    WHERE id = ?1 AND EXISTS (SELECT 1 FROM documents WHERE id = ?2
                              AND ocr_status IN ('done', 'skipped')))";
  if (execute(db, kCopy, restored_id, source_id) == 0) return;
  const auto indexed_text = indexed_document_text(db, source_id);
  if (indexed_text) rebuild_document_fts(db, restored_id, *indexed_text);
  index_field_values(db, restored_id);
}

}  // namespace

OrderedJson DocumentVersion::to_json() const {
  return OrderedJson{
      {"id", id},
      {"version", version},
      {"filename", filename},
      {"uploadedAt", uploaded_at},
      {"sizeBytes", size_bytes},
      {"relativePath", relative_path},
  };
}

std::vector<DocumentVersion> list_document_versions(const Db& db, const std::string& id) {
  // UNION, not UNION ALL: a document already walked is not queued again, so a
  // chain that loops back on itself ends.
  static constexpr std::string_view kSql = R"(
    WITH RECURSIVE chain(id, previous_version_id) AS (
      SELECT id, previous_version_id FROM documents WHERE id = ?1
      UNION
      SELECT d.id, d.previous_version_id FROM documents d JOIN chain c ON d.id = c.previous_version_id
    )
    SELECT d.id, d.filename, d.version, d.uploaded_at, d.size_bytes, d.relative_path
    FROM chain JOIN documents d ON d.id = chain.id
    ORDER BY d.version ASC)";
  return query_all(db, kSql, row_to_document_version, id);
}

Document restore_document_version(const Db& db, const std::string& version_id,
                                  const std::string& storage_root) {
  require_present_storage_root(db, storage_root, "restore a version");
  remove_copies_left_by_failed_imports(db);
  Document old = get_document_by_id(db, version_id);
  const std::string archive_id = archive_of(db, version_id);
  require_live_archive(db, archive_id);
  const auto newest = find_latest_version(db, archive_id, old.filename);
  if (!newest) throw RestoreRefused("No current version found for this document");
  if (newest->id == version_id) return old;

  const fs::path source = path_under_root(storage_root, old.relative_path);
  NewDocumentRow row = next_version_row(db, storage_root, old, archive_id, *newest);
  const fs::path target = path_under_root(storage_root, row.relative_path);
  if (!path_exists(source)) throw RestoreRefused("Source file not found: " + source.string());
  // Copied under a record beside the target, so that a kill mid-copy leaves
  // nothing that the next start does not remove.
  StagedImport staged(db, source, target.parent_path(), target);
  const fs::path kept = place_or_refuse(staged, target);
  // The name is on the disk before the commit that names it in a row and
  // forgets the staging record.
  staged.copy.flush_entries(kept);
  row.relative_path = kept_relative_path(db, row.relative_path, target, kept);
  row.size_bytes = staged.copy.copied().size_bytes;
  Savepoint rows(db, "restore_document_version");
  const Document inserted = insert_document_with_archive(db, row);
  carry_over_extraction(db, old.id, inserted.id);
  Document restored = get_document_by_id(db, inserted.id);
  staged.record.finish();
  rows.release();
  staged.record.keep_placed();
  return restored;
}

}  // namespace kestrova::db
