#pragma once
// Typed, directed links from one archive to another. A link stays stored while
// either archive is in the trash but is listed only while both are live;
// purging either archive removes it (ON DELETE CASCADE). The caller holds the
// database lock; each statement commits by itself.
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct Relation {
  std::string id;
  std::string from_archive_id;
  std::string to_archive_id;
  std::string relation_type;
  std::optional<std::string> label;

  OrderedJson to_json() const;
};

struct NewRelation {
  std::string from_archive_id;
  std::string to_archive_id;
  std::string relation_type;  // any text
  std::optional<std::string> label;
};

// Reads id, from, to and type as text and the label as optional text, by
// position. Throws DbError on a column of another storage class.
Relation row_to_relation(const Statement& st);

// The relations whose two archives are both live, oldest first.
std::vector<Relation> list_live_relations(const Db& db);

// Inserts the relation with a new id, unchecked, and answers it as read back.
// Throws DbError: "UNIQUE constraint failed: ..." for a repeated (from, to,
// type), "FOREIGN KEY constraint failed" for an archive id that names no row.
Relation insert_relation(const Db& db, const NewRelation& relation);

// Removing an id that names no relation is not an error.
void delete_relation(const Db& db, const std::string& id);

}  // namespace kestrova::db
