#include "db/queries/purge_queries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/queries/fts_queries.h"
#include "db/queries/import_queries.h"
#include "db/queries/purge_removal_hold.h"
#include "db/queries/storage_root_presence.h"
#include "utils/file_hash.h"
#include "utils/hashed_copy.h"
#include "utils/made_folders.h"
#include "utils/naming_calls.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

struct RemovableEntry {
  FileIdentity identity;
  int64_t size_bytes = 0;
};

// Which entry a path names (a link is not followed); none for a folder, which
// a document's file never is, or for nothing.
std::optional<RemovableEntry> removable_entry(const fs::path& path) {
  struct stat st {};
  if (naming_calls().lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return RemovableEntry{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                        static_cast<int64_t>(st.st_size)};
}

std::optional<FileIdentity> identity_at(const fs::path& path) {
  const auto entry = removable_entry(path);
  if (!entry) return std::nullopt;
  return entry->identity;
}

// A file that a purge is about to remove, recorded with the rows' deletion,
// with what its document said of its bytes (none in a record older than that).
struct PendingRemoval {
  std::string id;
  fs::path path;
  FileIdentity identity;
  std::optional<int64_t> size_bytes;
  std::optional<std::string> file_hash;
};

PendingRemoval record_removal(const Db& db, const fs::path& path, const RemovableEntry& entry,
                              const std::optional<std::string>& file_hash) {
  PendingRemoval removal{new_uuid_v4(), path, entry.identity, entry.size_bytes, file_hash};
  execute(db,
          "INSERT INTO purge_removals (id, path, device, inode, size_bytes, file_hash, "
          "recorded_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          removal.id, path.string(), static_cast<int64_t>(entry.identity.device),
          static_cast<int64_t>(entry.identity.inode), entry.size_bytes, file_hash, now_rfc3339());
  return removal;
}

PendingRemoval read_removal(const Statement& st) {
  return {st.text(0), st.text(1),
          FileIdentity{static_cast<uint64_t>(st.int64(2)), static_cast<uint64_t>(st.int64(3))},
          st.optional_int64(4), st.optional_text(5)};
}

// Whether the file at the recorded path still holds the purged document's
// bytes. Its inode number alone cannot tell: a FUSE drive gives one per path,
// and any drive may give a freed number to a file made later under the name.
bool holds_the_purged_bytes(const PendingRemoval& removal) {
  return removal.size_bytes && removal.file_hash &&
         file_holds_bytes(removal.path, *removal.size_bytes, *removal.file_hash);
}

// Removes the file when it is still the one recorded; true when nothing of
// it is left to remove (gone, replaced by another file, or removed now). A
// removal made now counts only once its folder is flushed: the record must
// outlive a power cut that would bring the file back.
bool remove_recorded_file(const PendingRemoval& removal) {
  if (identity_at(removal.path) != removal.identity) return true;
  if (naming_calls().unlink(removal.path.c_str()) != 0) return errno == ENOENT;
  try {
    flush_folder_entries(removal.path.parent_path());
    return true;
  } catch (const IoError&) {
    return false;
  }
}

void forget_removal(const Db& db, const std::string& id) {
  try {
    execute(db, "DELETE FROM purge_removals WHERE id = ?1", id);
  } catch (const Error&) {
    // The next start finds the file gone and forgets the record then.
  }
}

// The file of a purged document, when the document had one inside the root.
std::optional<fs::path> removable_file(const std::string& storage_root,
                                       const std::string& relative_path) {
  if (!is_usable_storage_root(storage_root)) return std::nullopt;
  try {
    return path_in_storage_root(storage_root, relative_path);
  } catch (const LeavesStorageRoot&) {
    return std::nullopt;
  }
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
  // Rows deleted while the root's drive is away would leave their files on it
  // for ever: the purge waits until the folder is back.
  refuse_away_storage_root(db, storage_root);
  const auto documents = newer_versions_first(
      db, query_all(db, kDocumentsOfThisArchiveAlone, row_to_id_and_path, archive_id));
  for (const auto& document : documents) {
    try {
      purge_document_file_and_row(db, storage_root, document.id, document.relative_path);
    } catch (const Error&) {
      // A refused row keeps its file; the archive goes.
    }
  }
  execute(db, "DELETE FROM archives WHERE id = ?1", archive_id);
  remove_archive_folder_if_empty(storage_root, archive_id);
}

bool purge_trashed_archive(Db& db, const std::string& storage_root, const std::string& archive_id) {
  static constexpr std::string_view kAloneHoldsALiveDocument = R"(
    SELECT EXISTS (
      SELECT 1 FROM archive_documents AS ad JOIN documents AS d ON d.id = ad.document_id
      WHERE ad.archive_id = ?1 AND d.trashed_at IS NULL
        AND NOT EXISTS (SELECT 1 FROM archive_documents AS ad2
                        WHERE ad2.document_id = ad.document_id AND ad2.archive_id != ?1)))";
  const bool holds_live = query_one(
      db, kAloneHoldsALiveDocument, [](const Statement& st) { return st.int64(0) != 0; },
      archive_id);
  if (holds_live) return false;
  purge_archive_with_documents(db, storage_root, archive_id);
  return true;
}

void purge_document_file_and_row(Db& db, const std::string& storage_root,
                                 const std::string& document_id, const std::string& relative_path) {
  // The path comes from the database: a tampered or relative value must never
  // reach the working folder or anything outside the storage root.
  refuse_away_storage_root(db, storage_root);
  std::optional<PendingRemoval> removal;
  Savepoint savepoint(db, "purge_document");
  const auto hashes = query_all(
      db, "SELECT file_hash FROM documents WHERE id = ?1",
      [](const Statement& st) { return st.text(0); }, document_id);
  const auto file_hash = hashes.empty() ? std::nullopt : std::optional(hashes.front());
  delete_document_rows(db, document_id);
  if (const auto file = removable_file(storage_root, relative_path)) {
    if (const auto entry = removable_entry(*file))
      removal = record_removal(db, *file, *entry, file_hash);
  }
  savepoint.release();
  if (removal && !purge_removals_held() && remove_recorded_file(*removal))
    forget_removal(db, removal->id);
}

std::size_t finish_interrupted_purges(const Db& db) {
  if (purge_removals_held()) return 0;
  const auto removals =
      query_all(db, "SELECT id, path, device, inode, size_bytes, file_hash FROM purge_removals",
                read_removal);
  std::size_t removed = 0;
  for (const auto& removal : removals) {
    // A document may have taken the name since, or a file of other bytes
    // (whatever its inode number): neither is ours. Nor is a file that a
    // record without the bytes' hash names: its number is all it has.
    if (named_by_a_document(db, removal.path) || !holds_the_purged_bytes(removal)) {
      forget_removal(db, removal.id);
      continue;
    }
    const bool present = identity_at(removal.path) == removal.identity;
    if (!remove_recorded_file(removal)) continue;
    removed += present;
    forget_removal(db, removal.id);
  }
  return removed;
}

void delete_document_rows(Db& db, const std::string& document_id) {
  // A newer version that names this one is linked past it to the version this
  // one names, so the chain loses only this link and the row can go; whether
  // any document is current does not change, as nothing becomes unnamed.
  static constexpr std::string_view kUnlinkFromNewerVersions = R"(
    UPDATE documents
    SET previous_version_id = (SELECT previous_version_id FROM documents WHERE id = ?1)
    WHERE previous_version_id = ?1)";
  // No trigger ties documents_fts to documents, so the index row goes by hand, with the row.
  Savepoint savepoint(db, "delete_document_rows");
  execute(db, "DELETE FROM documents_fts WHERE rowid IN (" + std::string(kDocumentFtsRows) + ")",
          document_id);
  execute(db, kUnlinkFromNewerVersions, document_id);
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
