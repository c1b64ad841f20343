#pragma once
// Keyword hits over the two full-text tables and document hits by id. The
// caller holds the database lock for the whole call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

// One search result: an archive, or one archive link of a document.
struct SearchHit {
  std::string type;  // "archive" or "document"
  std::string archive_id;
  std::string archive_name;
  std::string archive_type;
  std::optional<std::string> document_id;
  std::optional<std::string> document_filename;
  std::optional<std::string> file_type;
  std::optional<std::string> document_date;  // file_date, else uploaded_at
  std::optional<std::string> expiry_date;
  std::string snippet;  // highlighted runs between U+E000 and U+E001
  double score = 0;     // |rank|: higher is better
  std::vector<std::string> match_sources;

  OrderedJson to_json() const;
};

// Live archives and current documents (one hit per archive link) that match
// `fts_query`, a query from `build_fts_query`: at most `limit` of each, best
// rank first, archives before documents, then stably sorted by score, highest
// first. Throws DbError when a hit statement cannot be prepared or bound; a
// row that cannot be read is left out, and a failed step ends its list.
std::vector<SearchHit> find_keyword_hits(const Db& db, const std::string& fts_query, int64_t limit);

// How many hits `find_keyword_hits` would answer for `fts_query` without a
// limit: the live archives and the archive links of current documents that
// match. Throws DbError when the statement cannot be prepared, bound or run.
int64_t count_keyword_hits(const Db& db, const std::string& fts_query);

// One hit per archive link of each current document in `ids`, without
// snippet, score or sources, in the order the database yields them. Throws
// DbError when the statement cannot be prepared (more ids than the engine
// takes parameters) or bound.
std::vector<SearchHit> find_hits_by_ids(const Db& db, const std::vector<std::string>& ids);

}  // namespace kestrova::db
