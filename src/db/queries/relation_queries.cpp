/*
 * Maps archive_relations rows to Relation values and to JSON, and runs the list, insert and delete
 * statements on them. Listing and the insert's read-back share row_to_relation, so both select the
 * same five columns in the same order. The insert makes the id itself, then reads the row back by
 * it.
 */
#include "db/queries/relation_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {

OrderedJson Relation::to_json() const {
  return OrderedJson{
      {"id", id},
      {"fromArchiveId", from_archive_id},
      {"toArchiveId", to_archive_id},
      {"relationType", relation_type},
      {"label", optional_member(label)},
  };
}

Relation row_to_relation(const Statement& st) {
  Relation r;
  r.id = read_text(st, 0);
  r.from_archive_id = read_text(st, 1);
  r.to_archive_id = read_text(st, 2);
  r.relation_type = read_text(st, 3);
  r.label = read_optional_text(st, 4);
  return r;
}

std::vector<Relation> list_live_relations(const Db& db) {
  // Both inner joins need each end archive to exist with no trashed_at, so a relation touching a
  // trashed archive drops out while its row stays.
  static constexpr std::string_view kSql = R"(
    SELECT r.id, r.from_archive_id, r.to_archive_id, r.relation_type, r.label
    FROM archive_relations r
    JOIN archives af ON af.id = r.from_archive_id AND af.trashed_at IS NULL
    JOIN archives ato ON ato.id = r.to_archive_id AND ato.trashed_at IS NULL
    ORDER BY r.created_at ASC)";
  return query_all(db, kSql, row_to_relation);
}

Relation insert_relation(const Db& db, const NewRelation& relation) {
  static constexpr std::string_view kInsert = R"(
    INSERT INTO archive_relations
      (id, from_archive_id, to_archive_id, relation_type, label, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6))";
  static constexpr std::string_view kReadBack = R"(
    SELECT id, from_archive_id, to_archive_id, relation_type, label
    FROM archive_relations WHERE id = ?1)";
  const std::string id = new_uuid_v4();
  execute(db, kInsert, id, relation.from_archive_id, relation.to_archive_id, relation.relation_type,
          relation.label, now_rfc3339());
  // The read-back answers the row as stored, in the column order row_to_relation expects.
  return query_one(db, kReadBack, row_to_relation, id);
}

void delete_relation(const Db& db, const std::string& id) {
  execute(db, "DELETE FROM archive_relations WHERE id = ?1", id);
}

}  // namespace kestrova::db
