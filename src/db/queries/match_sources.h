#pragma once
// Which column groups of a full-text row hold the words of a search. The hit
// statements select `kMatchedColumns` over their FTS5 table, so the sources
// are read from the instances FTS5 already has for each hit returned: no
// extra statement, and no cost for rows that are not answered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace kestrova::db {

// SQL function over an FTS5 table in a MATCH query: the bitmask (bit i for
// column i) of the current row's columns that hold a phrase of the query.
inline constexpr std::string_view kMatchedColumns = "kestrova_matched_columns";

// Makes `kMatchedColumns` known to the connection, once for its lifetime.
// Throws DbError when the engine has no FTS5.
void register_matched_columns(const Db& db);

// Of "filename", "field", "tag", "ocr", in that order, the groups of
// documents_fts columns in `mask`; ["field"] when none is.
std::vector<std::string> document_match_sources(uint64_t mask);
// Of "field", "tag", in that order, the groups of archives_fts columns.
std::vector<std::string> archive_match_sources(uint64_t mask);

}  // namespace kestrova::db
