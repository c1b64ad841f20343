/*
 * Turns the page's relation requests into calls on the relation queries, each run inside the
 * connection's `with`, so the lock covers the statement and any read-back. Only creation
 * translates a database failure: a unique-key violation becomes kRelationExists, and every other
 * engine error passes through unchanged.
 */
#include "commands/relation_commands.h"

namespace kestrova::commands {

// The two archive ids and the type must be present; an absent label stays empty instead of
// failing.
CreateRelationPayload CreateRelationPayload::from_json(const FieldReader& r) {
  CreateRelationPayload p;
  p.from_archive_id = r.required<std::string>("fromArchiveId");
  p.to_archive_id = r.required<std::string>("toArchiveId");
  p.relation_type = r.required<std::string>("relationType");
  p.label = r.optional<std::string>("label");
  return p;
}

std::vector<db::Relation> list_relations(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_live_relations(db); });
}

db::Relation create_relation(db::DbConnection& connection, const CreateRelationPayload& payload) {
  return connection.with([&](db::Db& db) {
    try {
      return db::insert_relation(db, payload);
    } catch (const db::DbError& e) {
      // The table's only unique key is the pair of archives with the type.
      if (e.extended_code == SQLITE_CONSTRAINT_UNIQUE) throw CommandError(kRelationExists);
      // The same DbError is rethrown, keeping its extended code and message for every other
      // constraint or engine failure.
      throw;
    }
  });
}

void delete_relation(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::delete_relation(db, id); });
}

db::RelationSuggestions list_relation_suggestions(db::DbConnection& connection,
                                                  db::RelationSuggestionsCache& cache) {
  return connection.with([&cache](db::Db& db) { return cache.get(db, kSuggestionsShown); });
}

}  // namespace kestrova::commands
