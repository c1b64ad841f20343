#pragma once
// The rows of the inbox: documents that no archive holds yet. Being unfiled
// is the absence of an `archive_documents` link; trashed documents are out of
// the inbox. The caller holds the database lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/document_records.h"
#include "db/sqlite.h"

namespace kestrova::db {

// The values of a new unfiled document; the rest takes its defaults
// (version 1, pending, no tags, no fields, uploaded now).
struct NewInboxDocument {
  std::string filename;
  std::string relative_path;
  std::string file_type;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::string file_hash;
};

// An untrashed unfiled document with this content hash. Throws DbError.
std::optional<std::string> find_inbox_duplicate(const Db& db, const std::string& file_hash);

// Inserts the row with a new id and answers it read back, as one change:
// nothing stays when the read fails. Throws DbError.
Document insert_inbox_document(const Db& db, const NewInboxDocument& row);

// Untrashed unfiled documents, newest upload first; a negative limit means
// all. Throws DbError.
std::vector<Document> list_inbox_documents(const Db& db, int64_t limit, int64_t offset);
int64_t count_inbox_documents(const Db& db);

// The number of archives the document is linked to. Throws DbError.
int64_t count_archive_links(const Db& db, const std::string& document_id);

}  // namespace kestrova::db
