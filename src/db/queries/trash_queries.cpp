/*
 * Moves documents and archives into and out of the trash by setting or clearing trashed_at, lists
 * and counts what is trashed, and purges it for good. Trashing and restoring an archive carry its
 * documents along inside one savepoint, and restoring a document also restores the trashed
 * archives that link it. Each purge first requires a present storage root and finishes interrupted
 * purges, then hands the file and row removal to the purge queries. empty_trash purges archives
 * before the trashed documents that remain, and counts only what went.
 */
#include "db/queries/trash_queries.h"

#include <string_view>

#include "db/column_reads.h"
#include "db/queries/document_records.h"
#include "db/queries/purge_queries.h"
#include "db/queries/storage_root_presence.h"
#include "utils/storage_folder.h"
#include "utils/time.h"

namespace kestrova::db {
namespace {

// A name that cannot be read is left out, and a failing step ends the list:
// the trash page still shows the document.
std::vector<std::string> archive_names_of(const Db& db, const std::string& document_id) {
  // Preparing and binding happen outside the try, so a failure there still throws to the caller.
  Statement st(db, R"(
    SELECT a.name FROM archive_documents ad
    JOIN archives a ON a.id = ad.archive_id
    WHERE ad.document_id = ?1)");
  st.bind(1, document_id);
  std::vector<std::string> names;
  try {
    while (st.step()) {
      if (auto name = read_text_if_text(st, 0)) names.push_back(std::move(*name));
    }
  } catch (const DbError&) {
  }
  return names;
}

// Each trashed document runs its own names query, so listing n documents runs n + 1 statements.
TrashedDocument row_to_trashed_document(const Db& db, const Statement& st) {
  TrashedDocument d;
  d.id = read_text(st, 0);
  d.filename = read_text(st, 1);
  d.title = read_optional_text(st, 2);
  d.size_bytes = read_int64(st, 3);
  d.trashed_at = read_text(st, 4);
  d.archive_names = archive_names_of(db, d.id);
  return d;
}

TrashedArchive row_to_trashed_archive(const Statement& st) {
  TrashedArchive a;
  a.id = read_text(st, 0);
  a.name = read_text(st, 1);
  a.archive_type = read_text(st, 2);
  a.trashed_at = read_text(st, 3);
  a.file_count = read_int64(st, 4);
  return a;
}

// Serves single-value aggregates only. COUNT, and SUM wrapped in COALESCE with 0, never yield
// NULL.
int64_t count_of(const Db& db, std::string_view sql) {
  return query_one(db, sql, [](const Statement& st) { return read_int64(st, 0); });
}

// Removals an earlier purge could not make (its root was read-only then) are
// made first, so that they do not wait for the next start.
void start_purge(Db& db, const std::string& storage_root, std::string_view action) {
  // The presence check comes first, so an unset, relative or away root throws before any pending
  // removal is tried.
  require_present_storage_root(db, storage_root, action);
  finish_interrupted_purges(db);
}

}  // namespace

OrderedJson TrashedDocument::to_json() const {
  return OrderedJson{
      {"id", id},
      {"filename", filename},
      {"title", optional_member(title)},
      {"sizeBytes", size_bytes},
      {"trashedAt", trashed_at},
      {"archiveNames", OrderedJson(archive_names)},
  };
}

OrderedJson TrashedArchive::to_json() const {
  return OrderedJson{
      {"id", id},
      {"name", name},
      {"archiveType", archive_type},
      {"trashedAt", trashed_at},
      {"fileCount", file_count},
  };
}

OrderedJson TrashStats::to_json() const {
  return OrderedJson{
      {"documentCount", document_count},
      {"archiveCount", archive_count},
      {"totalBytes", total_bytes},
  };
}

void trash_document(const Db& db, const std::string& id) {
  // The trashed_at IS NULL test keeps the first trash time of a document that is already trashed.
  // An unknown id changes nothing.
  execute(db, "UPDATE documents SET trashed_at = ?1 WHERE id = ?2 AND trashed_at IS NULL",
          now_rfc3339(), id);
}

void restore_document(const Db& db, const std::string& id) {
  static constexpr std::string_view kRestoreArchives = R"(
    UPDATE archives SET trashed_at = NULL
    WHERE trashed_at IS NOT NULL
      AND id IN (SELECT archive_id FROM archive_documents WHERE document_id = ?1))";
  // Both updates run inside one savepoint, which is released only after the second update returns.
  Savepoint savepoint(db, "restore_document");
  execute(db, "UPDATE documents SET trashed_at = NULL WHERE id = ?1", id);
  // Without this step a restored document could stay linked only to trashed archives. Archives
  // that are already live are left unchanged.
  execute(db, kRestoreArchives, id);
  savepoint.release();
}

void purge_document(Db& db, const std::string& storage_root, const std::string& id) {
  start_purge(db, storage_root, "purge");
  std::optional<std::string> relative_path;
  // An unknown id makes get_document_by_id throw NoRows, which leaves relative_path empty.
  try {
    relative_path = get_document_by_id(db, id).relative_path;
  } catch (const NoRows&) {
    // Nothing to remove on disk; the row deletions below then affect nothing.
  }
  // Only an id that was not found takes the branch without a file.
  if (relative_path) {
    purge_document_file_and_row(db, storage_root, id, *relative_path);
  } else {
    delete_document_rows(db, id);
  }
}

std::vector<TrashedDocument> list_trashed_documents(const Db& db) {
  static constexpr std::string_view kSql = R"(
    SELECT d.id, d.filename, d.title, d.size_bytes, d.trashed_at
    FROM documents d
    WHERE d.trashed_at IS NOT NULL
    ORDER BY d.trashed_at DESC)";
  // db is captured by reference so that each row can run its archive-names query on the same
  // connection.
  return query_all(db, kSql,
                   [&db](const Statement& st) { return row_to_trashed_document(db, st); });
}

std::vector<std::string> trash_archive(const Db& db, const std::string& id) {
  // Superseded versions go like current ones; a link to an already trashed
  // archive does not keep a document live.
  static constexpr std::string_view kDocumentsToTrash = R"(
    SELECT DISTINCT ad.document_id
    FROM archive_documents ad
    JOIN documents d ON d.id = ad.document_id
    WHERE ad.archive_id = ?1
      AND d.trashed_at IS NULL
      AND ad.document_id NOT IN (
        SELECT ad2.document_id FROM archive_documents ad2
        JOIN archives a2 ON a2.id = ad2.archive_id
        WHERE ad2.archive_id != ?1 AND a2.trashed_at IS NULL
      ))";
  // One timestamp serves the archive and every document it takes, so they all share the same
  // trashed_at.
  const std::string now = now_rfc3339();
  // The candidates are read before anything is marked. A document also linked to a live archive B
  // stays live, while one whose other links are all to trashed archives is trashed with this one.
  // The ids returned are exactly the documents this call trashed.
  const auto documents = query_all(db, kDocumentsToTrash, row_to_id, id);
  Savepoint savepoint(db, "trash_archive");
  for (const auto& document : documents) {
    execute(db, "UPDATE documents SET trashed_at = ?1 WHERE id = ?2", now, document);
  }
  // An unknown archive id changes nothing and answers an empty list.
  execute(db, "UPDATE archives SET trashed_at = ?1 WHERE id = ?2", now, id);
  savepoint.release();
  return documents;
}

std::vector<std::string> restore_archive(const Db& db, const std::string& id) {
  static constexpr std::string_view kTrashedDocuments = R"(
    SELECT DISTINCT d.id
    FROM documents d
    JOIN archive_documents ad ON ad.document_id = d.id
    WHERE ad.archive_id = ?1 AND d.trashed_at IS NOT NULL)";
  static constexpr std::string_view kRestoreDocuments = R"(
    UPDATE documents SET trashed_at = NULL
    WHERE trashed_at IS NOT NULL
      AND id IN (SELECT document_id FROM archive_documents WHERE archive_id = ?1))";
  // Read before the updates, this lists only the documents that were trashed. It includes a
  // document that also belongs to another trashed archive, and that archive stays trashed.
  const auto documents = query_all(db, kTrashedDocuments, row_to_id, id);
  Savepoint savepoint(db, "restore_archive");
  // There is no trashed filter here, so an archive that is already live is simply written NULL
  // again.
  execute(db, "UPDATE archives SET trashed_at = NULL WHERE id = ?1", id);
  execute(db, kRestoreDocuments, id);
  savepoint.release();
  return documents;
}

void purge_archive(Db& db, const std::string& storage_root, const std::string& id) {
  start_purge(db, storage_root, "purge");
  purge_archive_with_documents(db, storage_root, id);
}

std::vector<TrashedArchive> list_trashed_archives(const Db& db) {
  // file_count counts every link of the archive, to trashed and live documents alike.
  static constexpr std::string_view kSql = R"(
    SELECT a.id, a.name, a.type, a.trashed_at,
      (SELECT COUNT(*) FROM archive_documents ad WHERE ad.archive_id = a.id) AS file_count
    FROM archives a
    WHERE a.trashed_at IS NOT NULL
    ORDER BY a.trashed_at DESC)";
  return query_all(db, kSql, row_to_trashed_archive);
}

TrashStats get_trash_stats(const Db& db) {
  TrashStats stats;
  stats.document_count =
      count_of(db, "SELECT COUNT(*) FROM documents WHERE trashed_at IS NOT NULL");
  stats.archive_count = count_of(db, "SELECT COUNT(*) FROM archives WHERE trashed_at IS NOT NULL");
  // Only documents that are trashed themselves are summed, so a live document linked from a
  // trashed archive adds nothing. COALESCE answers 0 for an empty trash.
  stats.total_bytes = count_of(
      db, "SELECT COALESCE(SUM(size_bytes), 0) FROM documents WHERE trashed_at IS NOT NULL");
  return stats;
}

uint32_t empty_trash(Db& db, const std::string& storage_root) {
  start_purge(db, storage_root, "empty the trash");
  uint32_t purged = 0;
  // The trashed archive ids are read in full before the first purge.
  for (const auto& archive_id :
       query_all(db, "SELECT id FROM archives WHERE trashed_at IS NOT NULL", row_to_id)) {
    try {
      purged += purge_trashed_archive(db, storage_root, archive_id);
    } catch (const DbError&) {
      // Left in the trash and out of the count; the next archive follows.
    }
  }
  // Documents an archive purge took are gone by now; those shared with a live
  // archive, or of an archive kept for a live document it holds, or refused
  // there while a newer version still stood, remain.
  const auto documents = newer_versions_first(
      db, query_all(db, "SELECT id, relative_path FROM documents WHERE trashed_at IS NOT NULL",
                    row_to_id_and_path));
  for (const auto& document : documents) {
    try {
      purge_document_file_and_row(db, storage_root, document.id, document.relative_path);
      // The count rises only when the purge call returns, so a refused document is not counted.
      ++purged;
    } catch (const DbError&) {
      // A live newer version still names it: it stays in the trash, uncounted.
    }
  }
  return purged;
}

}  // namespace kestrova::db
