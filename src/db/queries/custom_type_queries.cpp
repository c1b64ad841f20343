/*
 * Reads and writes the custom_document_types and required_doc_overrides tables. Writes are single
 * statements: upserts keyed on the type key or on the (archive_id, doc_key) pair, and plain
 * deletes. Each row mapper reads columns by position, so it depends on the column order of the
 * SELECT it is used with.
 */
#include "db/queries/custom_type_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"

namespace kestrova::db {
namespace {

// Shared by both override lists; its five columns must stay in the order row_to_override reads
// them, 0 to 4.
constexpr std::string_view kSelectOverrides =
    "SELECT archive_id, doc_key, status, reason, created_at FROM required_doc_overrides";

// The aggregate fills key, labels and created_at, the order the SELECT names them.
CustomDocType row_to_custom_doc_type(const Statement& st) {
  return CustomDocType{read_text(st, 0), read_text(st, 1), read_text(st, 2)};
}

RequiredDocOverride row_to_override(const Statement& st) {
  return RequiredDocOverride{read_text(st, 0), read_text(st, 1), read_text(st, 2),
                             read_optional_text(st, 3), read_text(st, 4)};
}

}  // namespace

OrderedJson CustomDocType::to_json() const {
  return OrderedJson{{"key", key}, {"labels", labels}, {"createdAt", created_at}};
}

OrderedJson RequiredDocOverride::to_json() const {
  return OrderedJson{
      {"archiveId", archive_id},           {"docKey", doc_key},       {"status", status},
      {"reason", optional_member(reason)}, {"createdAt", created_at},
  };
}

std::vector<CustomDocType> list_custom_doc_types(const Db& db) {
  return query_all(db,
                   "SELECT key, labels, created_at FROM custom_document_types ORDER BY created_at",
                   row_to_custom_doc_type);
}

void upsert_custom_doc_type(const Db& db, const std::string& key, const std::string& labels) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO custom_document_types (key, labels, created_at) VALUES (?1, ?2, ?3)
    ON CONFLICT(key) DO UPDATE SET labels = excluded.labels)";
  // The time is bound on every call but lands only in a new row; the update branch sets only
  // labels.
  execute(db, kSql, key, labels, now_rfc3339());
}

void delete_custom_doc_type(const Db& db, const std::string& key) {
  execute(db, "DELETE FROM custom_document_types WHERE key = ?1", key);
}

int64_t count_docs_with_type(const Db& db, const std::string& key) {
  // COUNT always yields one row, so query_one has a value to read: 0 for a key no live document
  // carries.
  return query_one(
      db, "SELECT COUNT(*) FROM documents WHERE document_type = ?1 AND trashed_at IS NULL",
      [](const Statement& st) { return read_int64(st, 0); }, key);
}

void set_required_doc_override(const Db& db, const NewRequiredDocOverride& override_row) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO required_doc_overrides (archive_id, doc_key, status, reason, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5)
    ON CONFLICT(archive_id, doc_key) DO UPDATE SET
      status = excluded.status, reason = excluded.reason, created_at = excluded.created_at)";
  // An absent reason binds as NULL, and the update copies excluded.reason, so it overwrites a
  // stored reason.
  execute(db, kSql, override_row.archive_id, override_row.doc_key, override_row.status,
          override_row.reason, now_rfc3339());
}

void clear_required_doc_override(const Db& db, const std::string& archive_id,
                                 const std::string& doc_key) {
  execute(db, "DELETE FROM required_doc_overrides WHERE archive_id = ?1 AND doc_key = ?2",
          archive_id, doc_key);
}

std::vector<RequiredDocOverride> list_required_doc_overrides(const Db& db,
                                                             const std::string& archive_id) {
  // Built once on the first call by appending the filter to the shared SELECT.
  static const std::string kSql = std::string(kSelectOverrides) + " WHERE archive_id = ?1";
  return query_all(db, kSql, row_to_override, archive_id);
}

std::vector<RequiredDocOverride> list_all_required_doc_overrides(const Db& db) {
  // No WHERE, so rows are returned whatever archive id they name.
  return query_all(db, kSelectOverrides, row_to_override);
}

}  // namespace kestrova::db
