#include "db/queries/purge_queries.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/queries/fts_queries.h"
#include "utils/paths.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

// A folder is left alone: a document's file is never one.
void remove_file_if_present(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);  // already gone, or not ours to remove: the rows are gone either way
}

void remove_archive_folder_if_empty(const std::string& storage_root,
                                    const std::string& archive_id) {
  if (!is_usable_storage_root(storage_root) || !is_one_path_component(archive_id)) return;
  const fs::path folder = fs::path(storage_root) / archive_id;
  std::error_code ec;
  // Removing a folder that still holds files fails, and the folder stays with them.
  if (fs::is_directory(fs::symlink_status(folder, ec))) fs::remove(folder, ec);
}

// For each listed document, the position of the listed older version it names, if any.
std::vector<std::optional<std::size_t>> listed_older_versions(
    const Db& db, const std::vector<IdAndPath>& documents) {
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < documents.size(); ++i) position.emplace(documents[i].id, i);

  std::vector<std::optional<std::size_t>> older(documents.size());
  Statement st(db, "SELECT previous_version_id FROM documents WHERE id = ?1");
  for (std::size_t i = 0; i < documents.size(); ++i) {
    st.reset();
    st.bind(1, documents[i].id);
    if (!st.step() || st.is_null(0)) continue;
    const auto found = position.find(st.text(0));
    if (found != position.end() && found->second != i) older[i] = found->second;
  }
  return older;
}

}  // namespace

void purge_archive_with_documents(Db& db, const std::string& storage_root,
                                  const std::string& archive_id) {
  static constexpr std::string_view kDocumentsOfThisArchiveAlone = R"(
    SELECT ad.document_id, d.relative_path
    FROM archive_documents AS ad JOIN documents AS d ON d.id = ad.document_id
    WHERE ad.archive_id = ?1
      AND NOT EXISTS (SELECT 1 FROM archive_documents AS ad2
                      WHERE ad2.document_id = ad.document_id AND ad2.archive_id != ?1))";
  const auto documents = newer_versions_first(
      db, query_all(db, kDocumentsOfThisArchiveAlone, row_to_id_and_path, archive_id));
  for (const auto& document : documents) {
    try {
      purge_document_file_and_row(db, storage_root, document.id, document.relative_path);
    } catch (const Error&) {
      // A refused row (a newer version elsewhere still names it) keeps its file; the archive goes.
    }
  }
  execute(db, "DELETE FROM archives WHERE id = ?1", archive_id);
  remove_archive_folder_if_empty(storage_root, archive_id);
}

void purge_document_file_and_row(Db& db, const std::string& storage_root,
                                 const std::string& document_id, const std::string& relative_path) {
  delete_document_rows(db, document_id);
  // The path comes from the database: a tampered or relative value must never
  // reach the working folder or anything outside the storage root.
  if (is_usable_storage_root(storage_root) && stays_inside_root(relative_path)) {
    remove_file_if_present(join_storage_path(storage_root, relative_path));
  }
}

void delete_document_rows(Db& db, const std::string& document_id) {
  // No trigger ties documents_fts to documents, so the index row goes by hand, with the row.
  Savepoint savepoint(db, "delete_document_rows");
  execute(db, "DELETE FROM documents_fts WHERE rowid IN (" + std::string(kDocumentFtsRows) + ")",
          document_id);
  execute(db, "DELETE FROM documents WHERE id = ?1", document_id);
  savepoint.release();
}

std::vector<IdAndPath> newer_versions_first(const Db& db, std::vector<IdAndPath> documents) {
  const auto older = listed_older_versions(db, documents);
  std::vector<int> waiting_newer(documents.size(), 0);
  for (const auto& o : older) {
    if (o) ++waiting_newer[*o];
  }
  // Emit a document once every listed newer version of it has been emitted.
  std::vector<std::size_t> order;
  std::vector<bool> emitted(documents.size(), false);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (waiting_newer[i] == 0) order.push_back(i);
  }
  for (std::size_t next = 0; next < order.size(); ++next) {
    emitted[order[next]] = true;
    const auto o = older[order[next]];
    if (o && --waiting_newer[*o] == 0) order.push_back(*o);
  }
  // A cycle of versions cannot be ordered; its members keep their place at the end.
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!emitted[i]) order.push_back(i);
  }
  std::vector<IdAndPath> ordered;
  ordered.reserve(documents.size());
  for (const auto i : order) ordered.push_back(std::move(documents[i]));
  return ordered;
}

std::string row_to_id(const Statement& st) { return st.text(0); }

IdAndPath row_to_id_and_path(const Statement& st) { return {st.text(0), st.text(1)}; }

}  // namespace kestrova::db
