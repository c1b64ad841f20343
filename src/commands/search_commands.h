#pragma once
// The search box: keyword hits with snippets, scores and match sources, and
// the same hits for documents that the vector index found. Both hold the
// database lock until every row is read; a poisoned lock fails with its text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

inline constexpr uint32_t kDefaultSearchLimit = 50;

// Hits for the words of `query` (at most `limit`, default 50, archive hits
// plus as many document hits), highest score first. A query with no word
// answers [] without taking the lock. Fails with the database's message when
// a hit statement cannot be prepared.
OrderedJson keyword_search(db::DbConnection& db, const std::string& query,
                           std::optional<uint32_t> limit);

// Document hits for the current documents among `ids`, one per archive link,
// with snippet "", score 0 and no sources. [] for no ids, without the lock.
OrderedJson search_hits_by_ids(db::DbConnection& db, const std::vector<std::string>& ids);

}  // namespace kestrova::commands
