#pragma once
// Context for an answer about the library, drawn from the full-text index.
// Holds the connection lock until every row is read; throws DbError with the
// engine's message or PoisonedLock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/retrieval_queries.h"

namespace kestrova::commands {

inline constexpr uint32_t kDefaultRagLimit = 5;

// The hits for the words of `query` (at most `limit`, default 5), best first.
// A query with no word answers none without taking the lock.
std::vector<db::RagHit> get_rag_context(db::DbConnection& connection, const std::string& query,
                                        std::optional<uint32_t> limit,
                                        const std::optional<std::string>& archive_id);

}  // namespace kestrova::commands
