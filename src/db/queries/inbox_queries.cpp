#include "db/queries/inbox_queries.h"

#include <string_view>

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

// The list, the count and the duplicate check read the same rows.
constexpr std::string_view kUnfiledCondition =
    "d.trashed_at IS NULL AND NOT EXISTS "
    "(SELECT 1 FROM archive_documents ad WHERE ad.document_id = d.id)";

// The same rows for a whole-library read: the subquery (whose `d` hides the
// outer one) finds them in a narrow index, so the rows themselves, which
// carry each document's whole text, are read only for the documents found.
const std::string& unfiled_ids_condition() {
  static const std::string kCondition =
      "d.id IN (SELECT d.id FROM documents d WHERE " + std::string(kUnfiledCondition) + ")";
  return kCondition;
}

int64_t read_count(const Statement& st) { return read_int64(st, 0); }

}  // namespace

std::optional<std::string> find_inbox_duplicate(const Db& db, const std::string& file_hash) {
  static const std::string kSql = "SELECT d.id FROM documents d WHERE d.file_hash = ?1 AND " +
                                  std::string(kUnfiledCondition) + " LIMIT 1";
  Statement st(db, kSql);
  st.bind_all(file_hash);
  if (!st.step()) return std::nullopt;
  return read_text(st, 0);
}

Document insert_inbox_document(const Db& db, const NewInboxDocument& row) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO documents (id, filename, relative_path, file_type, mime_type, size_bytes,
      file_hash, ocr_status, auto_tags, extracted_fields, version, uploaded_at)
    VALUES (?1,?2,?3,?4,?5,?6,?7,'pending','[]','{}',1,?8))";
  const std::string id = new_uuid_v4();
  Savepoint savepoint(db, "insert_inbox_document");
  execute(db, kSql, id, row.filename, row.relative_path, row.file_type, row.mime_type,
          row.size_bytes, row.file_hash, now_rfc3339());
  Document document = get_document_by_id(db, id);
  savepoint.release();
  return document;
}

std::vector<Document> list_inbox_documents(const Db& db, int64_t limit, int64_t offset) {
  static const std::string kSql = "SELECT " + std::string(kDocumentColumns) +
                                  " FROM documents d WHERE " + unfiled_ids_condition() +
                                  " ORDER BY d.uploaded_at DESC LIMIT ?1 OFFSET ?2";
  return query_all(db, kSql, row_to_document, limit, offset);
}

int64_t count_inbox_documents(const Db& db) {
  static const std::string kSql =
      "SELECT COUNT(*) FROM documents d WHERE " + unfiled_ids_condition();
  return query_one(db, kSql, read_count);
}

int64_t count_archive_links(const Db& db, const std::string& document_id) {
  return query_one(db, "SELECT COUNT(*) FROM archive_documents WHERE document_id = ?1", read_count,
                   document_id);
}

}  // namespace kestrova::db
