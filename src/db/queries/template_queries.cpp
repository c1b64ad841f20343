/*
 * Lists, inserts and deletes the rows of archive_templates that are not built in, converting the
 * two JSON columns between text and Json on each side. Each call is one statement. The insert sets
 * the id and is_built_in = 0 itself and answers the value it built.
 */
#include "db/queries/template_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

Template row_to_template(const Statement& st) {
  Template t;
  t.id = read_text(st, 0);
  t.name = read_text(st, 1);
  t.type = read_text(st, 2);
  // Field text or required-document text that does not parse falls back to an empty array, so the
  // row still maps to a Template.
  t.fields = json_value_or(read_text(st, 3), Json::array());
  t.required_documents = json_value_or(read_text(st, 4), Json::array());
  return t;
}

}  // namespace

OrderedJson Template::to_json() const {
  return OrderedJson{
      {"id", id},
      {"name", name},
      {"type", type},
      {"fields", OrderedJson(fields)},
      {"requiredDocuments", OrderedJson(required_documents)},
      {"isBuiltIn", false},
  };
}

std::vector<Template> list_user_templates(const Db& db) {
  static constexpr std::string_view kSql = R"(
    SELECT id, name, type, fields, required_documents
    FROM archive_templates WHERE is_built_in = 0
    ORDER BY created_at ASC)";
  return query_all(db, kSql, row_to_template);
}

Template insert_template(const Db& db, const NewTemplate& input) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO archive_templates
      (id, name, type, fields, required_documents, is_built_in, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6))";
  // created_at is stamped only in the row. Template has no field for it, although the list is
  // ordered by it.
  Template t{new_uuid_v4(), input.name, input.type, input.fields, input.required_documents};
  execute(db, kSql, t.id, t.name, t.type, to_json_column(t.fields),
          to_json_column(t.required_documents), now_rfc3339());
  return t;
}

void delete_user_template(const Db& db, const std::string& id) {
  // Testing is_built_in = 0 here keeps a built-in row from being deleted even when its id is
  // given.
  execute(db, "DELETE FROM archive_templates WHERE id = ?1 AND is_built_in = 0", id);
}

}  // namespace kestrova::db
