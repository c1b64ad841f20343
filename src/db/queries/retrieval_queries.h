#pragma once
// Passages of the library for answering a question: the beginning of the
// extracted text of the current, filed documents that match, best first. The
// caller holds the database lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

// Characters (not bytes) of a document's text that one hit carries.
inline constexpr int64_t kRagExcerptCharacters = 1500;

// One archive link of a matching document.
struct RagHit {
  std::string document_id;
  std::string archive_id;
  std::string filename;
  std::string archive_name;
  std::string excerpt;
  double score = 0;  // |rank|: higher is better; 0 when the rank is not a number

  OrderedJson to_json() const;
};

// At most `limit` hits for `fts_query` (from `build_fts_query`), ordered by
// FTS5 rank, among current documents with extracted text, one per archive
// link (only the links to `archive_id` when given); the archive's own trash
// state does not matter. Throws DbError.
std::vector<RagHit> find_rag_hits(const Db& db, const std::string& fts_query, int64_t limit,
                                  const std::optional<std::string>& archive_id);

}  // namespace kestrova::db
