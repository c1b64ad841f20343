#include "db/queries/document_records.h"

#include "db/column_reads.h"
#include "utils/outside_json.h"

namespace kestrova::db {
namespace {

// The column's JSON, or nothing when the text is not one whole JSON value.
std::optional<Json> parse_json(const std::string& text) { return try_read_outside_json(text); }

std::optional<std::vector<std::string>> as_text_list(const std::optional<Json>& value) {
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const auto& item : *value) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

std::optional<std::map<std::string, std::string>> as_text_map(const std::optional<Json>& value) {
  if (!value || !value->is_object()) return std::nullopt;
  std::map<std::string, std::string> map;
  for (const auto& [key, item] : value->items()) {
    if (!item.is_string()) return std::nullopt;
    map.emplace(key, item.get<std::string>());
  }
  return map;
}

std::optional<std::vector<std::string>> ocr_languages_from(const Statement& st, int column) {
  const auto text = read_text_if_text(st, column);
  if (!text) return std::nullopt;
  return as_text_list(parse_json(*text));
}

std::vector<std::string> auto_tags_from(const Statement& st, int column) {
  return text_list_or_empty(read_text_if_text(st, column).value_or("[]"));
}

Json extracted_fields_from(const Statement& st, int column) {
  return parse_json(read_text_if_text(st, column).value_or("{}")).value_or(Json::object());
}

OrderedJson text_list_json(const std::vector<std::string>& list) { return OrderedJson(list); }

}  // namespace

std::vector<std::string> text_list_or_empty(const std::string& text) {
  return as_text_list(parse_json(text)).value_or(std::vector<std::string>{});
}

OrderedJson Document::to_json() const {
  return OrderedJson{
      {"id", id},
      {"filename", filename},
      {"relativePath", relative_path},
      {"fileType", file_type},
      {"mimeType", optional_member(mime_type)},
      {"sizeBytes", size_bytes},
      {"fileHash", file_hash},
      {"ocrText", optional_member(ocr_text)},
      {"ocrStatus", ocr_status},
      {"ocrLanguages", optional_member(ocr_languages)},
      {"summary", optional_member(summary)},
      {"documentType", optional_member(document_type)},
      {"autoTags", text_list_json(auto_tags)},
      {"extractedFields", OrderedJson(extracted_fields)},
      {"version", version},
      {"previousVersionId", optional_member(previous_version_id)},
      {"archiveIds", text_list_json(archive_ids)},
      {"uploadedAt", uploaded_at},
      {"fileDate", optional_member(file_date)},
      {"expiryDate", optional_member(expiry_date)},
      {"title", optional_member(title)},
      {"description", optional_member(description)},
  };
}

OrderedJson Archive::to_json() const {
  return OrderedJson{
      {"id", id},
      {"name", name},
      {"type", type},
      {"avatar", optional_member(avatar)},
      {"fields", OrderedJson(fields)},
      {"tags", text_list_json(tags)},
      {"templateId", optional_member(template_id)},
      {"createdAt", created_at},
      {"updatedAt", updated_at},
  };
}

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
  d.archive_ids = text_list_or_empty(read_text(st, 21));
  return d;
}

Archive row_to_archive(const Statement& st) {
  Archive a;
  a.id = read_text(st, 0);
  a.name = read_text(st, 1);
  a.type = read_text(st, 2);
  a.avatar = read_optional_text(st, 3);
  a.fields =
      as_text_map(parse_json(read_text(st, 4))).value_or(std::map<std::string, std::string>{});
  a.tags = text_list_or_empty(read_text(st, 5));
  a.template_id = read_optional_text(st, 6);
  a.created_at = read_text(st, 7);
  a.updated_at = read_text(st, 8);
  return a;
}

Document get_document_by_id(const Db& db, const std::string& id) {
  static const std::string kSql =
      "SELECT " + std::string(kDocumentColumns) + " FROM documents d WHERE d.id = ?1";
  return query_one(db, kSql, row_to_document, id);
}

Archive archive_by_id(const Db& db, const std::string& id) {
  static const std::string kSql =
      "SELECT " + std::string(kArchiveColumns) + " FROM archives WHERE id = ?1";
  return query_one(db, kSql, row_to_archive, id);
}

}  // namespace kestrova::db
