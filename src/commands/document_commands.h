#pragma once
// The document commands: single documents, the lists and counts of current
// documents, the page's results and the versions. Each holds the connection
// lock for its whole body (a version restore's file copy included) and throws
// what its query throws: DbError with the engine's message, NoRows ("Query
// returned no rows") for an unknown id where one is read, PoisonedLock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/document_queries.h"
#include "db/queries/document_records.h"
#include "db/queries/document_versions.h"

namespace kestrova::commands {

// The limit of a paged list when the page sends none: no limit.
inline constexpr int64_t kAllRows = -1;

// Any document, trashed or superseded alike.
db::Document get_document(db::DbConnection& connection, const std::string& id);

std::vector<db::Document> list_documents(db::DbConnection& connection,
                                         const std::string& archive_id, int64_t limit,
                                         int64_t offset);
int64_t count_documents(db::DbConnection& connection, const std::string& archive_id);
std::vector<db::Document> list_all_documents(db::DbConnection& connection, int64_t limit,
                                             int64_t offset,
                                             db::WithText text = db::WithText::kYes);
std::vector<db::BriefDocument> list_brief_documents(db::DbConnection& connection, int64_t limit,
                                                    int64_t offset);
// Every current document, or only those no type fits yet.
int64_t count_all_documents(db::DbConnection& connection, bool only_unclassified = false);
std::vector<db::Document> list_documents_by_ids(db::DbConnection& connection,
                                                const std::vector<std::string>& ids, int64_t limit,
                                                int64_t offset, db::WithText text);
std::vector<db::FiledValue> list_filed_values(
    db::DbConnection& connection, const std::vector<std::string>& lists,
    const std::optional<std::vector<std::string>>& matching);
std::vector<db::ReportDocument> list_report_documents(
    db::DbConnection& connection, db::ReportScope scope = db::ReportScope::kAll);

void update_document_ocr(db::DbConnection& connection, const db::OcrUpdate& update);
std::optional<std::string> get_document_page_offsets(db::DbConnection& connection,
                                                     const std::string& id);
void update_document_fields(db::DbConnection& connection, const std::string& id,
                            const std::string& fields_json);
void update_document_classification(db::DbConnection& connection, const std::string& id,
                                    const std::optional<std::string>& document_type,
                                    const std::optional<std::string>& summary);
void update_document_tags(db::DbConnection& connection, const std::string& id,
                          const std::string& tags_json);
void update_document_meta(db::DbConnection& connection, const std::string& id,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& description);

// Renews the document's full-text row from its stored values, keeping the
// indexed text.
void reindex_document(db::DbConnection& connection, const std::string& id);

std::vector<db::DocumentVersion> list_document_versions(db::DbConnection& connection,
                                                        const std::string& id);

// Also throws StorageRootRefused, RestoreRefused or IoError; see
// `db::restore_document_version`.
db::Document restore_document_version(db::DbConnection& connection, const std::string& version_id,
                                      const std::string& storage_root);

}  // namespace kestrova::commands
