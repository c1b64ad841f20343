#pragma once
// The search box: keyword hits with snippets, scores and match sources, and
// the same hits for documents that the vector index found. Both hold the
// database lock until every row is read; a poisoned lock fails with its text.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

inline constexpr uint32_t kDefaultSearchLimit = 50;

inline constexpr std::string_view kSearchStoppedText = "Search stopped: Kestrova is shutting down";

// Hits for the words of `query` (at most `limit`, default 50, archive hits
// plus as many document hits), highest score first. A query with no word
// answers [] without taking the lock. Fails with the database's message when
// a hit statement cannot be prepared, and with kSearchStoppedText when
// `stopping` turns true while it runs (it then ends within moments).
OrderedJson keyword_search(db::DbConnection& db, const std::string& query,
                           std::optional<uint32_t> limit, const std::atomic<bool>& stopping);

// {"total": n}: how many hits the words of `query` have in all, for the page
// to say how many lie beyond those it shows. A query with no word answers
// {"total": 0} without taking the lock. Fails as keyword_search does.
OrderedJson count_keyword_hits(db::DbConnection& db, const std::string& query,
                               const std::atomic<bool>& stopping);

// Document hits for the current documents among `ids`, one per archive link,
// with snippet "", score 0 and no sources. [] for no ids, without the lock.
OrderedJson search_hits_by_ids(db::DbConnection& db, const std::vector<std::string>& ids);

}  // namespace kestrova::commands
