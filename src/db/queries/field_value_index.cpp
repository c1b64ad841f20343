#include "db/queries/field_value_index.h"

#include "db/column_reads.h"
#include "utils/json_columns.h"
#include "utils/normal_form.h"

namespace kestrova::db {
namespace {

// Made after `documents`; the rows go with their document when it is purged.
constexpr std::string_view kCreateTable = R"(
CREATE TABLE document_field_values (
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  list TEXT NOT NULL,
  normal_form TEXT NOT NULL,
  value TEXT NOT NULL
);
CREATE INDEX idx_field_values_normal_form ON document_field_values(normal_form);
CREATE INDEX idx_field_values_document ON document_field_values(document_id);
)";

bool table_exists(const Db& db) {
  return query_one(db,
                   "SELECT COUNT(*) FROM sqlite_master"
                   " WHERE type = 'table' AND name = 'document_field_values'",
                   [](const Statement& st) { return read_int64(st, 0); }) > 0;
}

class RowWriter {
 public:
  explicit RowWriter(const Db& db)
      : insert_(db,
                "INSERT INTO document_field_values (document_id, list, normal_form, value)"
                " VALUES (?1, ?2, ?3, ?4)") {}

  // A row for every text `value` of an object in a list of the fields;
  // entries of any other shape hold no value.
  void write(const std::string& document_id, const std::string& fields_text) {
    const Json fields = json_value_or(fields_text, nullptr);
    if (!fields.is_object()) return;
    for (const auto& [list, entries] : fields.items()) {
      if (!entries.is_array()) continue;
      for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        const auto value = entry.find("value");
        if (value == entry.end() || !value->is_string()) continue;
        const auto& text = value->get_ref<const std::string&>();
        insert_.reset();
        insert_.bind_all(document_id, list, normal_form(text), text);
        insert_.run();
      }
    }
  }

 private:
  Statement insert_;
};

}  // namespace

void add_field_value_index(const Db& db) {
  if (table_exists(db)) return;
  Savepoint savepoint(db, "field_value_index");
  db.exec(std::string(kCreateTable));
  RowWriter writer(db);
  Statement documents(db, "SELECT id, COALESCE(extracted_fields, '{}') FROM documents");
  while (documents.step()) writer.write(read_text(documents, 0), read_text(documents, 1));
  savepoint.release();
}

void index_field_values(const Db& db, const std::string& document_id) {
  Savepoint savepoint(db, "document_field_values");
  execute(db, "DELETE FROM document_field_values WHERE document_id = ?1", document_id);
  const auto fields = query_all(
      db, "SELECT COALESCE(extracted_fields, '{}') FROM documents WHERE id = ?1",
      [](const Statement& st) { return read_text(st, 0); }, document_id);
  RowWriter writer(db);
  for (const auto& text : fields) writer.write(document_id, text);
  savepoint.release();
}

}  // namespace kestrova::db
