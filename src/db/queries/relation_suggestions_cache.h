#pragma once
// The last answer of list_relation_suggestions, for the graph opened again on
// a library that has not changed since: reading the suggestions takes a few
// hundred milliseconds on a large library. The caller holds the database lock.
#include <cstdint>
#include <optional>

#include "db/queries/relation_suggestions.h"
#include "db/sqlite.h"

namespace kestrova::db {

class RelationSuggestionsCache {
 public:
  // The `limit` strongest suggestions of `db`: the last answer while it came
  // from the same connection (a library opened again is another) for the same
  // limit, and nothing has changed since through this connection or another.
  RelationSuggestions get(const Db& db, int64_t limit);

 private:
  struct Stamp {
    uint64_t connection = 0;
    int64_t changes = 0;       // rows changed through the connection
    int64_t data_version = 0;  // moves on a change by another connection
    int64_t limit = 0;

    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp_of(const Db& db, int64_t limit);

  std::optional<Stamp> stamp_;
  RelationSuggestions answer_;
};

}  // namespace kestrova::db
