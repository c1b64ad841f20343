#pragma once
// The pairs of live archives whose current, read documents share an identity
// fact (a name, an e-mail address, an id number or an employer) and that no
// relation links yet, either way: what the relation graph offers to link.
// Read from the index of field values, never from the documents' fields. The
// caller holds the database lock.
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

// A fact held by more archives than this links no two of them in particular
// (every client of one employer, a common name) and would pair them all:
// k archives give k(k-1)/2 pairs. It suggests nothing.
inline constexpr int kMaxArchivesPerFact = 20;

struct SharedFact {
  std::string type;   // "name", "email", "idNumber" or "employer"
  std::string value;  // as the first archive's documents write it, trimmed
};

struct RelationSuggestion {
  std::string from_archive_id;  // the smaller id of the two
  std::string to_archive_id;
  std::vector<SharedFact> shared;  // the rarest first
  // Each fact counts 1/(k-1) when k archives hold it: a fact of these two
  // alone counts 1, one of twenty archives 1/19.
  double strength = 0;

  OrderedJson to_json() const;
};

struct RelationSuggestions {
  std::vector<RelationSuggestion> strongest;  // strongest first, ties by ids
  int64_t total = 0;                          // every pair there is to suggest

  OrderedJson to_json() const;
};

// The `limit` strongest suggestions, and how many there are in all.
RelationSuggestions list_relation_suggestions(const Db& db, int64_t limit);

}  // namespace kestrova::db
