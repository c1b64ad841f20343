#pragma once
// Removing trashed archives and documents for good, rows first and files
// after, so a refused row delete never leaves a row whose file is gone.
// None of these locks the shared connection: the caller holds it.
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace kestrova::db {

struct IdAndPath {
  std::string id;
  std::string relative_path;
};

// Removes the archive, the documents it alone holds (rows and files) and its
// folder under the storage root when that is left empty. Throws DbError when
// the selection or the archive's own row delete fails.
void purge_archive_with_documents(Db& db, const std::string& storage_root,
                                  const std::string& archive_id);

// Removes one document's rows, then its file. With an empty storage root no
// file is touched. Throws DbError when the rows cannot go (for instance a
// newer version still names this one).
void purge_document_file_and_row(Db& db, const std::string& storage_root,
                                 const std::string& document_id, const std::string& relative_path);

// Deletes the document's full-text row and its row, as one change.
void delete_document_rows(Db& db, const std::string& document_id);

std::string row_to_id(const Statement& st);
IdAndPath row_to_id_and_path(const Statement& st);

}  // namespace kestrova::db
