#pragma once
// Writers of the documents' full-text rows: one row per indexed document,
// rebuilt whole from the document's current row. The caller holds the
// database lock; none of these takes a lock of its own.
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::db {

// The full-text rows of the document ?1, by their row ids. The identifier is
// an unindexed column of the full-text table, so asking for it there reads
// the whole index; its copy in the table's content store has an index of its
// own (see the schema).
inline constexpr std::string_view kDocumentFtsRows =
    "SELECT id FROM documents_fts_content WHERE c0 = ?1";

// Replaces the document's row with one built from its `documents` row and
// `indexed_text`. On failure the old row stays and DbError is thrown; an
// identifier with no document loses any old row and gets none.
void rebuild_document_fts(const Db& db, const std::string& document_id,
                          const std::string& indexed_text);

// Adds the row of a document that has none yet, as `rebuild_document_fts`
// would build it, without looking for an old row to replace (a look that
// reads the whole index).
void add_document_fts(const Db& db, const std::string& document_id,
                      const std::string& indexed_text);

// The text indexed for the document, or nothing when it has no row. Throws
// DbError.
std::optional<std::string> indexed_document_text(const Db& db, const std::string& document_id);

// Rebuilds the row keeping the text already indexed (empty when there is
// none), after a change of the document's fields, tags, title or type.
// Throws DbError as `rebuild_document_fts`.
void refresh_document_fts(const Db& db, const std::string& document_id);

}  // namespace kestrova::db
