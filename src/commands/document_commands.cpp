/*
 * Each document command runs one document or full-text query inside connection.with and returns
 * that query's result unchanged. The commands add no checks of their own. count_all_documents is
 * the only one that chooses between queries, and reindex_document calls the full-text refresh from
 * fts_queries.h.
 */
#include "commands/document_commands.h"

#include "db/queries/fts_queries.h"

namespace kestrova::commands {

db::Document get_document(db::DbConnection& connection, const std::string& id) {
  // What happens for an unknown id is decided by get_document_by_id.
  return connection.with([&](db::Db& db) { return db::get_document_by_id(db, id); });
}

std::vector<db::Document> list_documents(db::DbConnection& connection,
                                         const std::string& archive_id, int64_t limit,
                                         int64_t offset) {
  // limit and offset are passed through unchanged, so paging follows the query's own rules.
  return connection.with(
      [&](db::Db& db) { return db::list_documents(db, archive_id, limit, offset); });
}

int64_t count_documents(db::DbConnection& connection, const std::string& archive_id) {
  return connection.with([&](db::Db& db) { return db::count_documents(db, archive_id); });
}

std::vector<db::Document> list_all_documents(db::DbConnection& connection, int64_t limit,
                                             int64_t offset, db::WithText text) {
  // `text` goes to the query as given and decides whether document text is included in the
  // results.
  return connection.with(
      [&](db::Db& db) { return db::list_all_documents(db, limit, offset, text); });
}

std::vector<db::BriefDocument> list_brief_documents(db::DbConnection& connection, int64_t limit,
                                                    int64_t offset) {
  // Brief documents come from their own query, with the same limit and offset passing.
  return connection.with([&](db::Db& db) { return db::list_brief_documents(db, limit, offset); });
}

std::vector<db::Document> list_documents_by_ids(db::DbConnection& connection,
                                                const std::vector<std::string>& ids, int64_t limit,
                                                int64_t offset, db::WithText text) {
  // The ids, limit, offset and `text` all go through unchanged, and an empty id list is passed on
  // as empty.
  return connection.with(
      [&](db::Db& db) { return db::list_documents_by_ids(db, ids, limit, offset, text); });
}

int64_t count_all_documents(db::DbConnection& connection, bool only_unclassified) {
  return connection.with([&](db::Db& db) {
    // The flag chooses which of two counting queries runs, and either runs under the same lock.
    return only_unclassified ? db::count_unclassified_documents(db) : db::count_all_documents(db);
  });
}

std::vector<db::FiledValue> list_filed_values(
    db::DbConnection& connection, const std::vector<std::string>& lists,
    const std::optional<std::vector<std::string>>& matching) {
  // `matching` is passed through as an optional, so having no filter and having an empty list
  // reach the query as different values.
  return connection.with([&](db::Db& db) { return db::list_filed_values(db, lists, matching); });
}

std::vector<db::ReportDocument> list_report_documents(db::DbConnection& connection,
                                                      db::ReportScope scope) {
  // The report scope is passed by value straight to the query.
  return connection.with([&](db::Db& db) { return db::list_report_documents(db, scope); });
}

void update_document_ocr(db::DbConnection& connection, const db::OcrUpdate& update) {
  connection.with([&](db::Db& db) { db::update_document_ocr(db, update); });
}

std::optional<std::string> get_document_page_offsets(db::DbConnection& connection,
                                                     const std::string& id) {
  // An empty optional here is the query's answer, passed back unchanged.
  return connection.with([&](db::Db& db) { return db::get_document_page_offsets(db, id); });
}

void update_document_fields(db::DbConnection& connection, const std::string& id,
                            const std::string& fields_json) {
  // fields_json is stored as text given by the caller; it is not parsed here.
  connection.with([&](db::Db& db) { db::update_document_fields(db, id, fields_json); });
}

void update_document_classification(db::DbConnection& connection, const std::string& id,
                                    const std::optional<std::string>& document_type,
                                    const std::optional<std::string>& summary) {
  // Both optionals go through unchanged, so what an empty one means is decided by the query.
  connection.with(
      [&](db::Db& db) { db::update_document_classification(db, id, document_type, summary); });
}

void update_document_tags(db::DbConnection& connection, const std::string& id,
                          const std::string& tags_json) {
  // tags_json, like fields_json, is passed on without being parsed.
  connection.with([&](db::Db& db) { db::update_document_tags(db, id, tags_json); });
}

void update_document_meta(db::DbConnection& connection, const std::string& id,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& description) {
  // The title and description optionals go to the query as they are.
  connection.with([&](db::Db& db) { db::update_document_meta(db, id, title, description); });
}

void reindex_document(db::DbConnection& connection, const std::string& id) {
  // Reindexing maps to refresh_document_fts, which works on the one document `id`.
  connection.with([&](db::Db& db) { db::refresh_document_fts(db, id); });
}

std::vector<db::DocumentVersion> list_document_versions(db::DbConnection& connection,
                                                        const std::string& id) {
  // The versions are those the query lists for document `id`.
  return connection.with([&](db::Db& db) { return db::list_document_versions(db, id); });
}

db::Document restore_document_version(db::DbConnection& connection, const std::string& version_id,
                                      const std::string& storage_root) {
  // The query is given storage_root too, and its answer, the document after the restore, is
  // returned to the caller.
  return connection.with(
      [&](db::Db& db) { return db::restore_document_version(db, version_id, storage_root); });
}

}  // namespace kestrova::commands
