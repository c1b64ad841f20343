#include "db/queries/field_value_index.h"

#include "db/column_reads.h"
#include "utils/ascii_case.h"
#include "utils/json_columns.h"
#include "utils/normal_form.h"

namespace kestrova::db {
namespace {

// Made after `documents`; the rows go with their document when it is purged.
constexpr std::string_view kCreateTable = R"(
CREATE TABLE IF NOT EXISTS document_field_values (
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  list TEXT NOT NULL,
  normal_form TEXT NOT NULL,
  value TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_field_values_normal_form ON document_field_values(normal_form);
CREATE INDEX IF NOT EXISTS idx_field_values_document ON document_field_values(document_id);
)";

// The facts that archives share are read by list and value from this index
// alone, never from the table. A file without it was filled before the
// additional fields had rows, and is filled again.
constexpr std::string_view kCreateFactIndex =
    "CREATE INDEX idx_field_values_fact"
    " ON document_field_values(list, normal_form, document_id, value)";

// An older program writes documents' fields without renewing their rows, but
// it runs the file's triggers: these list each document whose fields were
// written, and every renewal of a document's rows takes it off the list.
// Whatever is left on it was written without its rows.
constexpr std::string_view kCreateOutdatedList = R"(
CREATE TABLE IF NOT EXISTS field_values_outdated (document_id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS field_values_outdated_insert AFTER INSERT ON documents
  WHEN COALESCE(new.extracted_fields, '{}') <> '{}'
  BEGIN INSERT OR IGNORE INTO field_values_outdated (document_id) VALUES (new.id); END;
CREATE TRIGGER IF NOT EXISTS field_values_outdated_update AFTER UPDATE OF extracted_fields
  ON documents
  BEGIN INSERT OR IGNORE INTO field_values_outdated (document_id) VALUES (new.id); END;
)";

bool schema_has(const Db& db, std::string_view type, std::string_view name) {
  return query_one(
             db, "SELECT COUNT(*) FROM sqlite_master WHERE type = ?1 AND name = ?2",
             [](const Statement& st) { return read_int64(st, 0); }, type, name) > 0;
}

// An additional field's list is named by its key, in lower case, so that an
// employer's name is found under "additional:employer" whatever case the
// reading gave the key. Only ASCII letters are lowered: the lists read are
// ASCII names, and a stored list keeps its key's other letters as they came.
std::string additional_list(const std::string& key) { return "additional:" + ascii_lower(key); }

const std::string* text_member(const Json& object, const char* name) {
  const auto member = object.find(name);
  return member == object.end() || !member->is_string() ? nullptr
                                                        : &member->get_ref<const std::string&>();
}

class RowWriter {
 public:
  explicit RowWriter(const Db& db)
      : insert_(db,
                "INSERT INTO document_field_values (document_id, list, normal_form, value)"
                " VALUES (?1, ?2, ?3, ?4)") {}

  // A row for every text `value` of an object in a list of the fields, and
  // for every additional field's text value under its key; entries of any
  // other shape hold no value.
  void write(const std::string& document_id, const std::string& fields_text) {
    const Json fields = json_value_or(fields_text, nullptr);
    if (!fields.is_object()) return;
    for (const auto& [list, entries] : fields.items()) {
      if (!entries.is_array()) continue;
      for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        if (const std::string* text = text_member(entry, "value")) {
          add(document_id, list, *text);
        } else if (const auto field = entry.find("field");
                   list == "additional" && field != entry.end() && field->is_object()) {
          const std::string* key = text_member(entry, "key");
          const std::string* text = text_member(*field, "value");
          if (key && text) add(document_id, additional_list(*key), *text);
        }
      }
    }
  }

 private:
  void add(const std::string& document_id, const std::string& list, const std::string& text) {
    insert_.reset();
    insert_.bind_all(document_id, list, normal_form(text), text);
    insert_.run();
  }

  Statement insert_;
};

// Whether the file has the whole index: a file without any part of it was
// last written by a program that did not keep that part.
bool has_whole_index(const Db& db) {
  return schema_has(db, "table", "document_field_values") &&
         schema_has(db, "index", "idx_field_values_fact") &&
         schema_has(db, "table", "field_values_outdated") &&
         schema_has(db, "trigger", "field_values_outdated_insert") &&
         schema_has(db, "trigger", "field_values_outdated_update");
}

void fill_field_value_index(const Db& db) {
  Savepoint savepoint(db, "field_value_index");
  db.exec(std::string(kCreateTable));
  db.exec(std::string(kCreateOutdatedList));
  // Filled first and indexed once, rather than indexed row by row.
  db.exec("DROP INDEX IF EXISTS idx_field_values_fact");
  db.exec("DELETE FROM document_field_values");
  db.exec("DELETE FROM field_values_outdated");
  RowWriter writer(db);
  Statement documents(db, "SELECT id, COALESCE(extracted_fields, '{}') FROM documents");
  while (documents.step()) writer.write(read_text(documents, 0), read_text(documents, 1));
  db.exec(std::string(kCreateFactIndex));
  savepoint.release();
}

void renew_outdated_field_values(const Db& db) {
  const auto outdated = query_all(db, "SELECT document_id FROM field_values_outdated",
                                  [](const Statement& st) { return read_text(st, 0); });
  if (outdated.empty()) return;
  Savepoint savepoint(db, "field_values_outdated");
  for (const auto& document_id : outdated) index_field_values(db, document_id);
  savepoint.release();
}

}  // namespace

void bring_field_value_index_up_to_date(const Db& db) {
  if (has_whole_index(db))
    renew_outdated_field_values(db);
  else
    fill_field_value_index(db);
}

void index_field_values(const Db& db, const std::string& document_id) {
  Savepoint savepoint(db, "document_field_values");
  execute(db, "DELETE FROM document_field_values WHERE document_id = ?1", document_id);
  execute(db, "DELETE FROM field_values_outdated WHERE document_id = ?1", document_id);
  const auto fields = query_all(
      db, "SELECT COALESCE(extracted_fields, '{}') FROM documents WHERE id = ?1",
      [](const Statement& st) { return read_text(st, 0); }, document_id);
  RowWriter writer(db);
  for (const auto& text : fields) writer.write(document_id, text);
  savepoint.release();
}

void lower_additional_lists(const Db& db) {
  // The engine's lower() changes ASCII letters alone; the pattern's fixed
  // start keeps the search within the lists' part of the index by list.
  db.exec(
      "UPDATE document_field_values SET list = 'additional:' || lower(substr(list, 12))"
      " WHERE list GLOB 'additional:*[A-Z]*'");
}

}  // namespace kestrova::db
