/*
 * Turns rows of the documents and archives tables into Document and Archive records and writes
 * those records as JSON. row_to_document and row_to_archive read columns by position and parse the
 * JSON columns into lists or maps, falling back to empty or absent values when the text has
 * another shape. attach_archive_ids then fills a whole batch's archive links with one query. The
 * by-id reads build their SQL from kDocumentColumns and kArchiveColumns, so a change to either
 * reader's column order must match those lists.
 */
#include "db/queries/document_records.h"

#include <string_view>
#include <unordered_map>

#include "db/column_reads.h"
#include "utils/outside_json.h"
#include "utils/records.h"

namespace kestrova::db {
namespace {

// The column's JSON, or nothing when the text is not one whole JSON value.
std::optional<Json> parse_json(const std::string& text) { return try_read_outside_json(text); }

// Answers a list only when every element is text: ["en", 3] gives nothing, not a partial ["en"].
std::optional<std::vector<std::string>> as_text_list(const std::optional<Json>& value) {
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const auto& item : *value) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

// Answers a map only when every value is text: {"a":"x","b":1} gives nothing. The keys land in
// std::map, so they come out sorted.
std::optional<std::map<std::string, std::string>> as_text_map(const std::optional<Json>& value) {
  if (!value || !value->is_object()) return std::nullopt;
  std::map<std::string, std::string> map;
  for (const auto& [key, item] : value->items()) {
    if (!item.is_string()) return std::nullopt;
    map.emplace(key, item.get<std::string>());
  }
  return map;
}

// A NULL or other non-text column, or text that is not a list of text, leaves the languages absent
// rather than empty.
std::optional<std::vector<std::string>> ocr_languages_from(const Statement& st, int column) {
  const auto text = read_text_if_text(st, column);
  if (!text) return std::nullopt;
  return as_text_list(parse_json(*text));
}

// A non-text column reads as "[]", so the tags fall back to the empty list.
std::vector<std::string> auto_tags_from(const Statement& st, int column) {
  return text_list_or_empty(read_text_if_text(st, column).value_or("[]"));
}

// Keeps the Document rule that extracted_fields holds one whole JSON value: a non-text column
// becomes "{}", and stored text is passed through stored_json_text with "{}" as its fallback.
std::string extracted_fields_from(const Statement& st, int column) {
  const auto text = read_text_if_text(st, column);
  return text ? stored_json_text(*text, "{}") : "{}";
}

}  // namespace

void attach_archive_ids(const Db& db, std::vector<Document>& documents) {
  // An empty batch returns before any query is prepared.
  if (documents.empty()) return;
  // The keys are views into each document's own id. They stay valid because the vector is not
  // resized while the map lives. When the same id appears twice, emplace keeps the first, so only
  // that copy receives the links.
  std::unordered_map<std::string_view, Document*> by_id;
  // All ids go in as one JSON array bound to ?1 and expanded by json_each, so any batch size needs
  // one query and one parameter.
  Json ids = Json::array();
  for (auto& d : documents) {
    by_id.emplace(d.id, &d);
    ids.push_back(d.id);
  }
  // Ordered as `idx_ad_document` holds the links, so they need no sorting.
  Statement st(db,
               "SELECT document_id, archive_id FROM archive_documents"
               " WHERE document_id IN (SELECT value FROM json_each(?1))"
               " ORDER BY document_id, rowid");
  st.bind(1, ids.dump());
  while (st.step()) {
    const auto document = by_id.find(read_text(st, 0));
    if (document == by_id.end()) continue;
    // A link whose archive id is not text, such as NULL, is skipped instead of stopping the whole
    // read.
    if (auto id = read_text_if_text(st, 1)) document->second->archive_ids.push_back(std::move(*id));
  }
}

std::vector<std::string> text_list_or_empty(const std::string& text) {
  return as_text_list(parse_json(text)).value_or(std::vector<std::string>{});
}

void Document::write_json(JsonWriter& writer) const {
  writer.begin_object();
  writer.member("id", id);
  writer.member("filename", filename);
  writer.member("relativePath", relative_path);
  writer.member("fileType", file_type);
  writer.member("mimeType", mime_type);
  writer.member("sizeBytes", size_bytes);
  writer.member("fileHash", file_hash);
  writer.member("ocrText", ocr_text);
  writer.member("ocrStatus", ocr_status);
  writer.member("ocrLanguages", ocr_languages);
  writer.member("summary", summary);
  writer.member("documentType", document_type);
  writer.member("autoTags", auto_tags);
  // Written raw rather than as a quoted string, because the member already holds JSON text.
  writer.key("extractedFields").raw(extracted_fields);
  writer.member("version", version);
  writer.member("previousVersionId", previous_version_id);
  writer.member("archiveIds", archive_ids);
  writer.member("uploadedAt", uploaded_at);
  writer.member("fileDate", file_date);
  writer.member("expiryDate", expiry_date);
  writer.member("title", title);
  writer.member("description", description);
  writer.end_object();
}

OrderedJson Document::to_json() const { return written_value(*this); }

void Archive::write_json(JsonWriter& writer) const {
  writer.begin_object();
  writer.member("id", id);
  writer.member("name", name);
  writer.member("type", type);
  writer.member("avatar", avatar);
  writer.key("fields").begin_object();
  // The archive's fields come out as a nested JSON object in the map's sorted key order.
  for (const auto& [field, text] : fields) writer.member(field, text);
  writer.end_object();
  writer.member("tags", tags);
  writer.member("templateId", template_id);
  writer.member("createdAt", created_at);
  writer.member("updatedAt", updated_at);
  writer.end_object();
}

OrderedJson Archive::to_json() const { return written_value(*this); }

// Each index matches the column's position in kDocumentColumns, so both must change together.
Document row_to_document(const Statement& st) {
  Document d;
  d.id = read_text(st, 0);
  d.filename = read_text(st, 1);
  d.relative_path = read_text(st, 2);
  d.file_type = read_text(st, 3);
  d.mime_type = read_optional_text(st, 4);
  d.size_bytes = read_int64(st, 5);
  d.file_hash = read_text(st, 6);
  d.ocr_text = read_optional_text(st, 7);
  d.ocr_status = read_text(st, 8);
  d.ocr_languages = ocr_languages_from(st, 9);
  d.summary = read_optional_text(st, 10);
  d.document_type = read_optional_text(st, 11);
  d.auto_tags = auto_tags_from(st, 12);
  d.extracted_fields = extracted_fields_from(st, 13);
  d.version = read_int32(st, 14);
  d.previous_version_id = read_optional_text(st, 15);
  d.uploaded_at = read_text(st, 16);
  d.file_date = read_optional_text(st, 17);
  d.expiry_date = read_optional_text(st, 18);
  d.title = read_optional_text(st, 19);
  d.description = read_optional_text(st, 20);
  return d;
}

Archive row_to_archive(const Statement& st) {
  Archive a;
  a.id = read_text(st, 0);
  a.name = read_text(st, 1);
  a.type = read_text(st, 2);
  a.avatar = read_optional_text(st, 3);
  // read_text is used here with no fallback for a non-text column. Only text of another JSON shape
  // falls back to the empty map.
  a.fields =
      as_text_map(parse_json(read_text(st, 4))).value_or(std::map<std::string, std::string>{});
  a.tags = text_list_or_empty(read_text(st, 5));
  a.template_id = read_optional_text(st, 6);
  a.created_at = read_text(st, 7);
  a.updated_at = read_text(st, 8);
  return a;
}

Document get_document_by_id(const Db& db, const std::string& id) {
  // Static, so the SQL text is built once, on the first call.
  static const std::string kSql =
      "SELECT " + std::string(kDocumentColumns) + " FROM documents d WHERE d.id = ?1";
  auto documents = query_documents(db, kSql, id);
  // The query applies no current-document condition, so trashed and superseded documents are found
  // too. Only an unknown id throws here.
  if (documents.empty()) throw NoRows();
  return std::move(documents.front());
}

Archive archive_by_id(const Db& db, const std::string& id) {
  static const std::string kSql =
      "SELECT " + std::string(kArchiveColumns) + " FROM archives WHERE id = ?1";
  return query_one(db, kSql, row_to_archive, id);
}

}  // namespace kestrova::db
