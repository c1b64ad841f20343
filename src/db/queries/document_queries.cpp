#include "db/queries/document_queries.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "db/column_reads.h"
#include "db/queries/field_value_index.h"
#include "db/queries/fts_queries.h"
#include "utils/calendar_date.h"
#include "utils/json_columns.h"
#include "utils/normal_form.h"
#include "utils/records.h"
#include "utils/utf8.h"

namespace kestrova::db {
namespace {

// The list and the count of one kind read the same rows, so they share their
// FROM and WHERE.
const std::string& archive_documents_from() {
  static const std::string kFrom =
      " FROM documents d JOIN archive_documents ad ON ad.document_id = d.id"
      " WHERE ad.archive_id = ?1 AND " +
      std::string(kCurrentDocumentCondition);
  return kFrom;
}

const std::string& all_documents_from() {
  static const std::string kFrom =
      " FROM documents d WHERE " + std::string(kCurrentDocumentCondition);
  return kFrom;
}

// The document columns with NULL in the place of the extracted text.
std::string columns_without_text() {
  constexpr std::string_view kText = "d.ocr_text";
  std::string columns(kDocumentColumns);
  columns.replace(columns.find(kText), kText.size(), "NULL");
  return columns;
}

int64_t read_count(const Statement& st) { return read_int64(st, 0); }

ReportDocument row_to_report_document(const Statement& st) {
  ReportDocument r;
  r.id = read_text(st, 0);
  r.filename = read_text(st, 1);
  r.file_type = read_text(st, 2);
  r.document_type = read_optional_text(st, 3);
  r.uploaded_at = read_text(st, 4);
  r.file_date = read_optional_text(st, 5);
  r.expiry_date = read_optional_text(st, 6);
  r.title = read_optional_text(st, 7);
  return r;
}

BriefDocument row_to_brief_document(const Statement& st) {
  BriefDocument b;
  b.id = read_text(st, 0);
  b.filename = read_text(st, 1);
  b.summary = read_optional_text(st, 2);
  b.document_type = read_optional_text(st, 3);
  b.uploaded_at = read_text(st, 4);
  b.file_date = read_optional_text(st, 5);
  b.expiry_date = read_optional_text(st, 6);
  return b;
}

// A failed extraction, or one just starting, has no text to offer; the text
// the library already had stays until a new one arrives.
bool keeps_stored_text(const OcrUpdate& update) {
  return !update.text && (update.status == "processing" || update.status == "failed");
}

// The text the full-text row gets, or nothing when the row stays as it is.
std::optional<std::string> text_to_index(const OcrUpdate& update) {
  if (update.status == "done") return update.tokenized_text ? update.tokenized_text : update.text;
  if (update.status == "skipped") return std::string();
  return std::nullopt;
}

// Writes a document's fields and the expiry date they give. Any write of the
// column lists the document for a renewal of its field values at the next
// start, until the writer renews them itself: it is written only with fields.
constexpr std::string_view kWriteFields =
    "UPDATE documents SET extracted_fields = ?1, expiry_date = ?2 WHERE id = ?3";

// Runs one UPDATE of the document and renews its full-text row, as one change.
template <class... Args>
void update_and_refresh(const Db& db, std::string_view sql, const std::string& id,
                        const Args&... args) {
  Savepoint savepoint(db, "update_document");
  execute(db, sql, args..., id);
  refresh_document_fts(db, id);
  savepoint.release();
}

std::optional<std::string> trimmed_or_null(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// (archive, value) -> the date of its most recent document
using FiledValueDates = std::map<std::pair<std::string, std::string>, std::string>;

std::vector<FiledValue> latest_first(FiledValueDates dates) {
  std::vector<std::pair<std::string, FiledValue>> dated;
  for (auto& [pair, at] : dates) dated.push_back({at, FiledValue{pair.first, pair.second}});
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<FiledValue> values;
  values.reserve(dated.size());
  for (auto& [at, value] : dated) values.push_back(std::move(value));
  return values;
}

}  // namespace

void ReportDocument::write_json(JsonWriter& writer) const {
  writer.begin_object();
  writer.member("id", id);
  writer.member("filename", filename);
  writer.member("fileType", file_type);
  writer.member("documentType", document_type);
  writer.member("archiveIds", archive_ids);
  writer.member("uploadedAt", uploaded_at);
  writer.member("fileDate", file_date);
  writer.member("expiryDate", expiry_date);
  writer.member("title", title);
  writer.end_object();
}

OrderedJson ReportDocument::to_json() const { return written_value(*this); }

void ReportItem::write_json(JsonWriter& writer) const {
  writer.begin_object();
  writer.member("id", document->id);
  writer.member("filename", document->filename);
  writer.member("documentType", document->document_type);
  writer.member("archiveIds", document->archive_ids);
  writer.member("expiryDate", document->expiry_date);
  writer.member("title", document->title);
  writer.end_object();
}

std::vector<ReportItem> report_items_of(const std::vector<ReportDocument>& documents) {
  std::vector<ReportItem> items;
  items.reserve(documents.size());
  for (const auto& document : documents) items.push_back({&document});
  return items;
}

std::vector<Document> list_documents(const Db& db, const std::string& archive_id, int64_t limit,
                                     int64_t offset) {
  static const std::string kSql = "SELECT " + std::string(kDocumentColumns) +
                                  archive_documents_from() +
                                  " ORDER BY d.uploaded_at DESC LIMIT ?2 OFFSET ?3";
  return query_documents(db, kSql, archive_id, limit, offset);
}

int64_t count_documents(const Db& db, const std::string& archive_id) {
  static const std::string kSql = "SELECT COUNT(*)" + archive_documents_from();
  return query_one(db, kSql, read_count, archive_id);
}

std::vector<Document> list_all_documents(const Db& db, int64_t limit, int64_t offset,
                                         WithText text) {
  static const std::string kTail =
      all_documents_from() + std::string(kLatestDateFirst) + " LIMIT ?1 OFFSET ?2";
  static const std::string kSql = "SELECT " + std::string(kDocumentColumns) + kTail;
  static const std::string kSqlWithoutText = "SELECT " + columns_without_text() + kTail;
  return query_documents(db, text == WithText::kYes ? kSql : kSqlWithoutText, limit, offset);
}

void BriefDocument::write_json(JsonWriter& writer) const {
  writer.begin_array();
  writer.string(id);
  writer.string(filename);
  writer.optional_string(summary);
  writer.optional_string(document_type);
  writer.string_list(archive_ids);
  writer.string(uploaded_at);
  writer.optional_string(file_date);
  writer.optional_string(expiry_date);
  writer.end_array();
}

OrderedJson BriefDocument::to_json() const { return written_value(*this); }

std::vector<BriefDocument> list_brief_documents(const Db& db, int64_t limit, int64_t offset) {
  // The page is read in the order of `idx_documents_latest`, so a page far
  // into the library skips the rows before it without reading them, and each
  // document's row is reached from the index entry rather than looked up by
  // id again. Then one row per archive link (or one without any), a
  // document's rows side by side, so the links are gathered in the same pass.
  static const std::string kSql =
      "SELECT d.*, ad.archive_id FROM (SELECT d.id, d.filename, d.summary, d.document_type,"
      " d.uploaded_at, d.file_date, d.expiry_date" +
      all_documents_from() + std::string(kLatestDateFirst) +
      " LIMIT ?1 OFFSET ?2) d"
      " LEFT JOIN archive_documents ad ON ad.document_id = d.id" +
      std::string(kLatestDateFirst) + ", ad.rowid";
  std::vector<BriefDocument> documents;
  Statement st(db, kSql);
  st.bind(1, limit);
  st.bind(2, offset);
  while (st.step()) {
    if (documents.empty() || documents.back().id != read_text(st, 0))
      documents.push_back(row_to_brief_document(st));
    if (auto archive_id = read_text_if_text(st, 7))
      documents.back().archive_ids.push_back(std::move(*archive_id));
  }
  return documents;
}

std::vector<Document> list_documents_by_ids(const Db& db, const std::vector<std::string>& ids,
                                            int64_t limit, int64_t offset, WithText text) {
  static const std::string kTail = all_documents_from() +
                                   " AND d.id IN (SELECT value FROM json_each(?1))" +
                                   std::string(kLatestDateFirst) + " LIMIT ?2 OFFSET ?3";
  static const std::string kSql = "SELECT " + std::string(kDocumentColumns) + kTail;
  static const std::string kSqlWithoutText = "SELECT " + columns_without_text() + kTail;
  return query_documents(db, text == WithText::kYes ? kSql : kSqlWithoutText, Json(ids).dump(),
                         limit, offset);
}

int64_t count_all_documents(const Db& db) {
  static const std::string kSql = "SELECT COUNT(*)" + all_documents_from();
  return query_one(db, kSql, read_count);
}

int64_t count_unclassified_documents(const Db& db) {
  static const std::string kSql =
      "SELECT COUNT(*)" + all_documents_from() +
      " AND (d.document_type IS NULL OR d.document_type IN ('', 'other'))";
  return query_one(db, kSql, read_count);
}

OrderedJson FiledValue::to_json() const {
  return OrderedJson{{"archiveId", archive_id}, {"value", value}};
}

std::vector<FiledValue> list_filed_values(const Db& db, const std::vector<std::string>& lists,
                                          const std::optional<std::vector<std::string>>& matching) {
  static const std::string kSql =
      "SELECT ad.archive_id, v.value, COALESCE(d.file_date, d.uploaded_at)"
      " FROM document_field_values v JOIN documents d ON d.id = v.document_id"
      " JOIN archive_documents ad ON ad.document_id = d.id"
      " WHERE v.list IN (SELECT value FROM json_each(?1)) AND " +
      std::string(kCurrentDocumentCondition);
  static const std::string kMatchingSql =
      kSql + " AND v.normal_form IN (SELECT value FROM json_each(?2))";
  if (matching && matching->empty()) return {};
  Statement st(db, matching ? kMatchingSql : kSql);
  st.bind(1, Json(lists).dump());
  if (matching) {
    std::vector<std::string> wanted;
    for (const auto& value : *matching) wanted.push_back(normal_form(value));
    st.bind(2, Json(wanted).dump());
  }
  FiledValueDates latest;
  while (st.step()) {
    std::string at = read_text(st, 2);
    auto [entry, added] = latest.try_emplace({read_text(st, 0), read_text(st, 1)}, at);
    if (!added && entry->second < at) entry->second = std::move(at);
  }
  return latest_first(std::move(latest));
}

std::vector<ReportDocument> list_report_documents(const Db& db, ReportScope scope) {
  // One row per archive link (or one without any), a document's rows side by
  // side, so the links are gathered in the same pass.
  static const std::string kSelect =
      "SELECT d.id, d.filename, d.file_type, d.document_type, d.uploaded_at, d.file_date, "
      "d.expiry_date, d.title, ad.archive_id"
      " FROM documents d LEFT JOIN archive_documents ad ON ad.document_id = d.id"
      " WHERE " +
      std::string(kCurrentDocumentCondition);
  // Each subquery's own `d` hides the outer one, so the same current-document
  // test applies to the documents it picks. Only the links of archives with a
  // template are read. The expiry date is tested on the outer row, so the
  // whole read walks `idx_documents_latest` in order and never a document's
  // row, which carries its whole text.
  static const std::string kReportDecisive =
      " AND (d.expiry_date IS NOT NULL OR d.id IN ("
      "SELECT document_id FROM processing_jobs WHERE status IN ('queued', 'running')"
      " UNION SELECT MIN(d.id) FROM archive_documents ad JOIN documents d ON d.id = ad.document_id"
      " WHERE ad.archive_id IN (SELECT id FROM archives WHERE template_id IS NOT NULL)"
      " AND d.document_type <> '' AND " +
      std::string(kCurrentDocumentCondition) + " GROUP BY ad.archive_id, d.document_type))";
  static const std::string kAllSql = kSelect + std::string(kLatestDateFirst);
  static const std::string kLeanSql = kSelect + kReportDecisive + std::string(kLatestDateFirst);

  std::vector<ReportDocument> documents;
  Statement st(db, scope == ReportScope::kAll ? kAllSql : kLeanSql);
  while (st.step()) {
    if (documents.empty() || documents.back().id != read_text(st, 0))
      documents.push_back(row_to_report_document(st));
    if (auto archive_id = read_text_if_text(st, 8))
      documents.back().archive_ids.push_back(std::move(*archive_id));
  }
  return documents;
}

std::optional<std::string> expiry_date_of_fields(const std::string& fields_json) {
  const Json fields = json_value_or(fields_json, nullptr);
  if (!fields.is_object()) return std::nullopt;
  const auto expiry = fields.find("expiryDate");
  if (expiry == fields.end() || !expiry->is_object()) return std::nullopt;
  const auto value = expiry->find("value");
  if (value == expiry->end() || !value->is_string()) return std::nullopt;
  const auto date = parse_iso_date(value->get<std::string>());
  if (!date) return std::nullopt;
  return format_iso_date(*date);
}

std::optional<std::string> get_document_page_offsets(const Db& db, const std::string& id) {
  return query_one(
      db, "SELECT page_offsets FROM documents WHERE id = ?1",
      [](const Statement& st) { return read_optional_text(st, 0); }, id);
}

void update_document_ocr(const Db& db, const OcrUpdate& update) {
  // Absent offsets keep their stored values; so do absent fields, whose
  // column is not even written then (see kWriteFields).
  static constexpr std::string_view kSql = R"(
    UPDATE documents SET ocr_status = ?1,
      ocr_text = CASE WHEN ?2 THEN ocr_text ELSE ?3 END,
      page_offsets = COALESCE(?4, page_offsets)
    WHERE id = ?5)";
  Savepoint savepoint(db, "update_document_ocr");
  execute(db, kSql, update.status, keeps_stored_text(update), update.text, update.page_offsets,
          update.id);
  if (update.fields)
    execute(db, kWriteFields, *update.fields, expiry_date_of_fields(*update.fields), update.id);
  if (const auto text = text_to_index(update)) rebuild_document_fts(db, update.id, *text);
  if (update.fields) index_field_values(db, update.id);
  savepoint.release();
}

void update_document_fields(const Db& db, const std::string& id, const std::string& fields_json) {
  Savepoint savepoint(db, "update_document_fields");
  update_and_refresh(db, kWriteFields, id, fields_json, expiry_date_of_fields(fields_json));
  index_field_values(db, id);
  savepoint.release();
}

void update_document_classification(const Db& db, const std::string& id,
                                    const std::optional<std::string>& document_type,
                                    const std::optional<std::string>& summary) {
  update_and_refresh(db, "UPDATE documents SET document_type = ?1, summary = ?2 WHERE id = ?3", id,
                     document_type, summary);
}

void update_document_tags(const Db& db, const std::string& id, const std::string& tags_json) {
  update_and_refresh(db, "UPDATE documents SET auto_tags = ?1 WHERE id = ?2", id, tags_json);
}

void update_document_meta(const Db& db, const std::string& id,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& description) {
  update_and_refresh(db, "UPDATE documents SET title = ?1, description = ?2 WHERE id = ?3", id,
                     trimmed_or_null(title), trimmed_or_null(description));
}

}  // namespace kestrova::db
