#pragma once
// Files entering the library before anyone said where they belong: copied
// into the inbox folder as unfiled documents, then filed into an archive
// under the library's versioning rule. The caller holds the database lock.
#include <string>
#include <string_view>

#include "db/queries/document_records.h"
#include "db/sqlite.h"

namespace kestrova::db {

// The folder of unfiled documents, directly under the storage root.
inline constexpr std::string_view kInboxFolder = "_inbox";

// "_inbox/{stem}_{suffix}{ext}" for a file name whose plain inbox path is
// taken; `suffix` is the 8 hexadecimal digits that set it apart. The stem is
// shortened when the name would not fit one folder entry.
std::string inbox_collision_path(std::string_view filename, std::string_view suffix);

// Copies the file to "_inbox/{name}" (or its collision path when that is
// taken) under an absolute root, flushes its name and records it as an
// unfiled document. The bytes of an unfiled document whose stored file is
// damaged mend that file instead, answer that document and set `*mended`
// (when given). Throws ImportRefused ("Source path has no filename", an
// unsafe name, "duplicate:{id}" of an unfiled document, a taken collision
// path), StorageRootRefused, IoError or DbError, leaving no file and no row.
Document ingest_into_inbox(const Db& db, const std::string& source_path,
                           const std::string& storage_root, bool* mended = nullptr);

// Moves an unfiled document's file into the archive's folder as the next
// version of its name, then links and re-indexes it. Throws NoRows for an
// unknown id; ImportRefused ("Document is already filed into an archive", an
// unknown archive, ArchiveInTrash, "duplicate:{id}" in the archive, an existing destination,
// an unsafe stored name or path); StorageRootRefused, IoError or DbError.
// Every refusal comes before the move, and a failed write puts the file
// back, so the row never names a file that is not there; both names are
// flushed before the row changes; the move is recorded first, so that a kill leaves nothing the
// next start cannot settle. Throws IoError when the stored file is missing.
Document file_inbox_document(const Db& db, const std::string& document_id,
                             const std::string& archive_id, const std::string& storage_root);

}  // namespace kestrova::db
