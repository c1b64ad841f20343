/*
 * Runs keyword searches and hit counts under the connection lock, each guarded by an
 * InterruptOnStop watch on `stopping`, and turns a known list of ids into hits. Each search first
 * asks search_text_refusal and only then builds the full-text query, so refused text fails before
 * any query is built or the lock is taken.
 */
#include "commands/search_commands.h"

#include "db/queries/fts_query_builder.h"
#include "db/queries/search_queries.h"
#include "utils/errors.h"
#include "utils/records.h"

namespace kestrova::commands {

OrderedJson keyword_search(db::DbConnection& db, const std::string& query,
                           std::optional<uint32_t> limit, const std::atomic<bool>& stopping) {
  if (auto refusal = db::search_text_refusal(query)) throw CommandError(*refusal);
  // Blank text and text of only punctuation hold no word alike.
  const std::optional<std::string> fts_query = db::build_fts_query(query);
  if (!fts_query) return OrderedJson::array();
  return db.with([&](db::Db& conn) {
    // A stop must not wait for a search that holds the lock; its partial hits are dropped.
    const db::InterruptOnStop watch(conn, stopping);
    auto hits = db::find_keyword_hits(conn, *fts_query, limit.value_or(kDefaultSearchLimit));
    // The check comes after the call returns because an interrupted search can end with partial
    // hits rather than an exception; throwing here discards them.
    if (watch.interrupted()) throw CommandError(std::string(kSearchStoppedText));
    return to_json_list(hits);
  });
}

OrderedJson count_keyword_hits(db::DbConnection& db, const std::string& query,
                               const std::atomic<bool>& stopping) {
  if (auto refusal = db::search_text_refusal(query)) throw CommandError(*refusal);
  const std::optional<std::string> fts_query = db::build_fts_query(query);
  if (!fts_query) return OrderedJson{{"total", 0}};
  return db.with([&](db::Db& conn) {
    const db::InterruptOnStop watch(conn, stopping);
    try {
      return OrderedJson{{"total", db::count_keyword_hits(conn, *fts_query)}};
    } catch (const db::DbError&) {
      // An interrupted count surfaces as a DbError, so the stop text replaces it only when the
      // watch saw the stop; other errors pass through.
      if (watch.interrupted()) throw CommandError(std::string(kSearchStoppedText));
      throw;
    }
  });
}

OrderedJson search_hits_by_ids(db::DbConnection& db, const std::vector<std::string>& ids) {
  if (ids.empty()) return OrderedJson::array();
  return db.with([&](db::Db& conn) { return to_json_list(db::find_hits_by_ids(conn, ids)); });
}

}  // namespace kestrova::commands
