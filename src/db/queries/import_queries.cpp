/*
 * Derives where an imported file is stored and writes its rows. `split_name` and
 * `numbered_relative_path` build a candidate relative path, and `free_relative_path` raises the
 * copy number until neither a document row nor a disk entry holds that path. The insert, filing
 * and removal functions each run inside their own savepoint. That way a document row, its archive
 * link and the dismissing or reopening of the replaced version's suggestions land as one change.
 */
#include "db/queries/import_queries.h"

#include <system_error>

#include "db/column_reads.h"
#include "db/queries/reminder_queries.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace fs = std::filesystem;

StemAndExtension split_name(std::string_view filename) {
  const auto slash = filename.rfind('/');
  const auto last = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  // Here the whole input is returned, not `last`, so "a/.." stays "a/.." as stem.
  if (last.empty() || last == "." || last == "..") return {filename, std::nullopt};
  const auto dot = last.rfind('.');
  // A dot at index 0 means a hidden name such as ".env", which is kept whole as stem with no
  // extension.
  if (dot == std::string_view::npos || dot == 0) return {last, std::nullopt};
  // Example: "docs/lease.txt" gives last "lease.txt", dot 5, stem "lease", extension "txt".
  return {last.substr(0, dot), last.substr(dot + 1)};
}

std::optional<std::string> find_duplicate_in_archive(const Db& db, const std::string& archive_id,
                                                     const std::string& file_hash) {
  static constexpr std::string_view kSql = R"(
    SELECT d.id FROM documents d JOIN archive_documents ad ON ad.document_id = d.id
    WHERE ad.archive_id = ?1 AND d.file_hash = ?2
      AND d.trashed_at IS NULL
    LIMIT 1)";
  Statement st(db, kSql);
  st.bind_all(archive_id, file_hash);
  // No matching row means no duplicate; the statement reads only its first row.
  if (!st.step()) return std::nullopt;
  return read_text(st, 0);
}

std::optional<VersionRef> find_latest_version(const Db& db, const std::string& archive_id,
                                              const std::string& filename) {
  Statement st(db, kLatestVersionSql);
  st.bind_all(archive_id, filename);
  if (!st.step()) return std::nullopt;
  return VersionRef{read_text(st, 0), read_int32(st, 1)};
}

namespace {

// The path of `build_relative_path`, with " ({copy})" after the version for a
// copy past the first.
std::string numbered_relative_path(std::string_view archive_id, std::string_view filename,
                                   int64_t version, int copy) {
  std::string path(archive_id);
  path += '/';
  // Version 1 and copy 1 keep the filename unchanged, directory part included, so "a1" and
  // "lease.txt" give "a1/lease.txt".
  if (version <= 1 && copy <= 1) return path.append(filename);
  const auto [stem, extension] = split_name(filename);
  // Version 2, copy 2 of "lease.txt" builds the tail ".v2 (2).txt" after stem "lease", the
  // header's "lease.v2 (2).txt".
  std::string tail = version > 1 ? ".v" + std::to_string(version) : std::string();
  if (copy > 1) tail += " (" + std::to_string(copy) + ")";
  if (extension) tail.append(".").append(*extension);
  return path.append(entry_name_with_tail(stem, tail));
}

bool path_is_taken(const Db& db, const std::string& storage_root,
                   const std::string& relative_path) {
  // No `trashed_at` filter, so a trashed document still holds its path.
  const bool named = query_one(
      db, "SELECT EXISTS (SELECT 1 FROM documents WHERE relative_path = ?1)",
      [](const Statement& st) { return st.int64(0) != 0; }, relative_path);
  if (named) return true;
  std::error_code ec;
  // `symlink_status` does not follow links, so a link at the path counts as taken even when its
  // target is gone.
  return fs::exists(fs::symlink_status(path_in_storage_root(storage_root, relative_path), ec));
}

}  // namespace

std::string build_relative_path(std::string_view archive_id, std::string_view filename,
                                int64_t version) {
  return numbered_relative_path(archive_id, filename, version, 1);
}

std::string free_relative_path(const Db& db, const std::string& storage_root,
                               std::string_view archive_id, std::string_view filename,
                               int64_t version) {
  // Each taken path is a row or an entry on the disk: the count ends.
  for (int copy = 1;; ++copy) {
    // Tries copy 1, 2, 3 and so on; copy 1 is the plain `build_relative_path` result.
    std::string path = numbered_relative_path(archive_id, filename, version, copy);
    if (!path_is_taken(db, storage_root, path)) return path;
  }
}

Document insert_document_with_archive(const Db& db, const NewDocumentRow& row) {
  static constexpr std::string_view kInsertDocument = R"(
    INSERT INTO documents (id, filename, relative_path, file_type, mime_type, size_bytes,
      file_hash, ocr_status, auto_tags, extracted_fields, version, previous_version_id,
      uploaded_at, file_date)
    VALUES (?1,?2,?3,?4,?5,?6,?7,'pending','[]','{}',?8,?9,?10,?11))";
  static constexpr std::string_view kInsertLink =
      "INSERT INTO archive_documents (archive_id, document_id, added_at) VALUES (?1,?2,?3)";
  // One timestamp serves as both `uploaded_at` and the link's `added_at`, so the two agree.
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  Savepoint savepoint(db, "insert_document_with_archive");
  execute(db, kInsertDocument, id, row.filename, row.relative_path, row.file_type, row.mime_type,
          row.size_bytes, row.file_hash, row.version, row.previous_version_id, now, row.file_date);
  execute(db, kInsertLink, row.archive_id, id, now);
  // This runs inside the savepoint, so the dismissal commits or fails together with the inserts.
  if (row.previous_version_id) dismiss_suggestions_of_replaced(db, *row.previous_version_id);
  // The row is read back before `release`, within the same change it was written in.
  Document document = get_document_by_id(db, id);
  savepoint.release();
  return document;
}

void remove_new_document(const Db& db, const std::string& document_id) {
  // The replaced version's id is read before the delete, because the delete removes the row that
  // holds it.
  const auto replaced = query_all(
      db,
      "SELECT previous_version_id FROM documents WHERE id = ?1 AND previous_version_id IS NOT NULL",
      [](const Statement& st) { return st.text(0); }, document_id);
  Savepoint savepoint(db, "remove_new_document");
  // The link goes with the row: archive_documents cascades on delete.
  execute(db, "DELETE FROM documents WHERE id = ?1", document_id);
  for (const auto& previous : replaced) reopen_suggestions_of_unreplaced(db, previous);
  savepoint.release();
}

void file_document_into_archive(const Db& db, const std::string& document_id,
                                const std::string& archive_id, const std::string& relative_path,
                                int64_t version,
                                const std::optional<std::string>& previous_version_id) {
  Savepoint savepoint(db, "file_document_into_archive");
  // Overwrites the path, version and predecessor that the unfiled row had.
  execute(db,
          "UPDATE documents SET relative_path = ?2, version = ?3, previous_version_id = ?4 "
          "WHERE id = ?1",
          document_id, relative_path, version, previous_version_id);
  execute(db, "INSERT INTO archive_documents (archive_id, document_id, added_at) VALUES (?1,?2,?3)",
          archive_id, document_id, now_rfc3339());
  // Dismissal mirrors `insert_document_with_archive`, so both ways of filing treat a replaced
  // version alike.
  if (previous_version_id) dismiss_suggestions_of_replaced(db, *previous_version_id);
  savepoint.release();
}

bool named_by_a_document(const Db& db, const std::filesystem::path& file) {
  // `substr(?1, -length(relative_path) - 1)` takes the last length+1 characters of the path. For
  // "/srv/a1/lease.txt" and "a1/lease.txt" that is "/a1/lease.txt", which matches. The leading
  // slash stops "xa1/lease.txt" from matching.
  return query_one(
      db,
      "SELECT EXISTS (SELECT 1 FROM documents "
      "WHERE substr(?1, -length(relative_path) - 1) = '/' || relative_path)",
      [](const Statement& st) { return st.int64(0) != 0; }, file.string());
}

}  // namespace kestrova::db
