/*
 * Builds a full-text query from the user's words and, if any remain, looks up retrieval hits under
 * the connection lock.
 */
#include "commands/retrieval_commands.h"

#include "db/queries/fts_query_builder.h"

namespace kestrova::commands {

std::vector<db::RagHit> get_rag_context(db::DbConnection& connection, const std::string& query,
                                        std::optional<uint32_t> limit,
                                        const std::optional<std::string>& archive_id) {
  const std::optional<std::string> fts_query = db::build_fts_query(query);
  if (!fts_query) return {};
  return connection.with([&](db::Db& db) {
    // The unsigned limit is widened to int64_t for the query; an absent one falls back to
    // kDefaultRagLimit.
    return db::find_rag_hits(db, *fts_query, int64_t{limit.value_or(kDefaultRagLimit)}, archive_id);
  });
}

}  // namespace kestrova::commands
