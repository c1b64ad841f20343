/*
 * Answers list_relation_suggestions from the last stored result while a stamp of connection,
 * change counts and limit stays equal; any difference recomputes the result and restamps it.
 */
#include "db/queries/relation_suggestions_cache.h"

namespace kestrova::db {

RelationSuggestionsCache::Stamp RelationSuggestionsCache::stamp_of(const Db& db, int64_t limit) {
  // data_version catches commits by other connections, which this connection's total_changes does
  // not count.
  Statement version(db, "PRAGMA data_version");
  version.step();
  return {.connection = db.serial(),
          .changes = db.total_changes(),
          .data_version = version.int64(0),
          .limit = limit};
}

RelationSuggestions RelationSuggestionsCache::get(const Db& db, int64_t limit) {
  const Stamp now = stamp_of(db, limit);
  if (stamp_ != now) {
    stamp_.reset();  // a read that fails leaves nothing to trust
    answer_ = list_relation_suggestions(db, limit);
    stamp_ = now;
  }
  return answer_;
}

}  // namespace kestrova::db
