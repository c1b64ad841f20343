#pragma once
// The trash: trashing sets `trashed_at` and keeps the row, restoring clears
// it, purging removes rows and files for good through the purge core. Each
// change of several rows is whole, and every row one call trashes gets the
// same time. The caller holds the database lock, file removals included.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct TrashedDocument {
  std::string id;
  std::string filename;
  std::optional<std::string> title;
  int64_t size_bytes = 0;
  std::string trashed_at;
  std::vector<std::string> archive_names;  // trashed archives too

  OrderedJson to_json() const;
};

struct TrashedArchive {
  std::string id;
  std::string name;
  std::string archive_type;
  std::string trashed_at;
  int64_t file_count = 0;  // every link, whatever the state of the document

  OrderedJson to_json() const;
};

struct TrashStats {
  int64_t document_count = 0;
  int64_t archive_count = 0;
  int64_t total_bytes = 0;

  OrderedJson to_json() const;
};

// Trashes a live document now; a trashed one keeps its time, an unknown id
// changes nothing. Throws DbError.
void trash_document(const Db& db, const std::string& id);

// Restores the document and the trashed archives it is linked to, not their
// other documents. Throws DbError.
void restore_document(const Db& db, const std::string& id);

// Purges any document, trashed or not: its rows, then its file. File removals
// an earlier purge could not make are made first (as by the other purges
// here). An unknown id is no error. Throws StorageRootRefused before any change, or DbError when a
// newer version still names the document (its row and file then stay).
void purge_document(Db& db, const std::string& storage_root, const std::string& id);

// Trashed documents, latest trashed first, superseded versions included.
// Throws DbError when a row cannot be read.
std::vector<TrashedDocument> list_trashed_documents(const Db& db);

// Trashes the archive and its live documents that no other live archive holds,
// all with one time (a trashed archive gets the new one), and answers those
// documents' ids. Throws DbError.
std::vector<std::string> trash_archive(const Db& db, const std::string& id);

// Restores the archive and every trashed document linked to it, also those
// trashed on their own, and answers those documents' ids. Throws DbError.
std::vector<std::string> restore_archive(const Db& db, const std::string& id);

// Purges any archive, trashed or not, with the documents it alone holds.
// Throws StorageRootRefused before any change, or DbError.
void purge_archive(Db& db, const std::string& storage_root, const std::string& id);

// Trashed archives, latest trashed first. Throws DbError.
std::vector<TrashedArchive> list_trashed_archives(const Db& db);

TrashStats get_trash_stats(const Db& db);

// Purges every trashed archive (but one that holds a live document, see
// purge_trashed_archive), then every document still trashed, newer versions
// before the older ones they name, so a chain empties in one call. Answers
// the count of successful purges (an archive counts once, with its
// documents); a failed or kept one is skipped. Throws StorageRootRefused
// before any change, or DbError when a list of the trash cannot be read.
uint32_t empty_trash(Db& db, const std::string& storage_root);

}  // namespace kestrova::db
