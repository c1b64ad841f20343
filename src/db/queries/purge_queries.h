#pragma once
// Removing trashed archives and documents for good, rows first and files
// after, so a refused row delete never leaves a row whose file is gone. The
// removal of a file is recorded in the commit that deletes its rows, so a
// kill between the two cannot leave a purged file on disk: the next start
// finishes it. None of these locks the shared connection: the caller holds it.
#include <cstddef>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace kestrova::db {

struct IdAndPath {
  std::string id;
  std::string relative_path;
};

// Removes the archive, the documents it alone holds (rows and files, newer
// versions before the older ones they name) and its folder under the storage
// root when that is left empty. A document whose row cannot go keeps its file
// and is skipped. Throws StorageRootMissing, before anything changes, when the
// root is a usable path with no folder there; DbError when the selection or
// the archive's own row delete fails.
void purge_archive_with_documents(Db& db, const std::string& storage_root,
                                  const std::string& archive_id);

// The trash's own purges (emptying it, the expiry at start) call this instead:
// an archive in the trash that alone holds a document that is not, one filed
// into it after it was trashed, is left in the trash with that document, for
// the user to restore, rather than destroy a document listed as live. Answers
// whether the archive was purged. Throws as purge_archive_with_documents.
bool purge_trashed_archive(Db& db, const std::string& storage_root, const std::string& archive_id);

// Removes one document's rows, recording its file's removal in the same
// commit, then the file, flushing its folder, and the record; a removal that
// fails (a root mounted read-only), or that a PurgeRemovalHold puts off, stays
// recorded for `finish_interrupted_purges`. Only a file
// inside an absolute storage root is touched: with an empty root, or a path
// that climbs out of it or leaves it through a link, the rows go and every
// file stays. Throws StorageRootMissing, before anything changes, when the
// root is a usable path with no folder there; DbError when the rows cannot go:
// the file then stays. A newer version that names this one is linked past it
// (see delete_document_rows).
void purge_document_file_and_row(Db& db, const std::string& storage_root,
                                 const std::string& document_id, const std::string& relative_path);

// Deletes the document's full-text row and its row, as one change: when the
// row is refused, the full-text row stays too. A newer version that names the
// document as its previous version names the one before it instead, so a
// version can go while a newer one lives. Throws DbError.
void delete_document_rows(Db& db, const std::string& document_id);

// Finishes the file removals of purges that a kill, a failed removal or a
// PurgeRemovalHold left: removes each recorded file that is still the very
// file recorded (the same inode, and the purged document's size and hash:
// a file of other bytes, or a record without a hash, is left alone) and that
// no document names, then forgets the record. Answers the number of files removed; what cannot be removed now is
// tried again at the next start or the next purge. Removes nothing while a
// PurgeRemovalHold lives.
std::size_t finish_interrupted_purges(const Db& db);

// Reorders `documents` so that each comes before the older version it names
// in previous_version_id when both are listed; the order is otherwise kept.
// Purging in this order lets a whole chain of versions go. Throws DbError.
std::vector<IdAndPath> newer_versions_first(const Db& db, std::vector<IdAndPath> documents);

// Row readers for the id lists of the purges: column 0 as text, or column 0
// and the relative path in column 1. A NULL reads as the empty text.
std::string row_to_id(const Statement& st);
IdAndPath row_to_id_and_path(const Statement& st);

}  // namespace kestrova::db
