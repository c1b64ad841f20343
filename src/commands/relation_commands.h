#pragma once
// The relation commands. Each takes the connection lock for its whole body,
// read-back included, and throws DbError with the engine's message,
// PoisonedLock, or, for a relation made twice, CommandError(kRelationExists).
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "db/connection.h"
#include "db/queries/relation_queries.h"
#include "db/queries/relation_suggestions.h"
#include "db/queries/relation_suggestions_cache.h"

namespace kestrova::commands {

// The same two archives, in the same direction, with the same type again.
inline constexpr const char* kRelationExists = "This relation already exists.";

struct CreateRelationPayload : db::NewRelation {
  static constexpr std::string_view kRecordName = "CreateRelationPayload";
  static CreateRelationPayload from_json(const FieldReader& r);
};

std::vector<db::Relation> list_relations(db::DbConnection& connection);
db::Relation create_relation(db::DbConnection& connection, const CreateRelationPayload& payload);
void delete_relation(db::DbConnection& connection, const std::string& id);

// The pairs of archives the graph offers to link, as many as it draws: the
// strongest few hundred, with the number of all there are. `cache` is only
// touched under the connection's lock.
inline constexpr int64_t kSuggestionsShown = 200;
db::RelationSuggestions list_relation_suggestions(db::DbConnection& connection,
                                                  db::RelationSuggestionsCache& cache);

}  // namespace kestrova::commands
