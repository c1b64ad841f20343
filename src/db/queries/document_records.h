#pragma once
// The records through which stored files and client archives cross the
// command boundary, their row readers and the single-row reads by id. Every
// function runs on the caller's locked connection and takes no lock itself.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"
#include "utils/json_writer.h"

namespace kestrova::db {

struct Document {
  std::string id;
  std::string filename;
  std::string relative_path;
  std::string file_type;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::string file_hash;
  std::optional<std::string> ocr_text;
  std::string ocr_status;
  std::optional<std::vector<std::string>> ocr_languages;
  std::optional<std::string> summary;
  std::optional<std::string> document_type;
  std::vector<std::string> auto_tags;
  std::string extracted_fields = "{}";  // always one whole JSON value
  int32_t version = 1;
  std::optional<std::string> previous_version_id;
  std::vector<std::string> archive_ids;
  std::string uploaded_at;
  std::optional<std::string> file_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> title;
  std::optional<std::string> description;

  void write_json(JsonWriter& writer) const;
  OrderedJson to_json() const;
};

struct Archive {
  std::string id;
  std::string name;
  std::string type;
  std::optional<std::string> avatar;
  std::map<std::string, std::string> fields;
  std::vector<std::string> tags;
  std::optional<std::string> template_id;
  std::string created_at;
  std::string updated_at;

  void write_json(JsonWriter& writer) const;
  OrderedJson to_json() const;
};

// The 21 columns `row_to_document` reads, in its order, on a documents table
// aliased `d`. Every query that produces documents selects exactly these.
inline constexpr std::string_view kDocumentColumns =
    "d.id, d.filename, d.relative_path, d.file_type, d.mime_type, d.size_bytes, d.file_hash, "
    "d.ocr_text, d.ocr_status, d.ocr_languages, d.summary, d.document_type, d.auto_tags, "
    "d.extracted_fields, d.version, d.previous_version_id, d.uploaded_at, d.file_date, "
    "d.expiry_date, d.title, d.description";

// True for a current document aliased `d`: not trashed, and named as previous
// version by no other document, trashed or not, so trashing the newest
// version hides its whole chain. Every list of documents applies it.
inline constexpr std::string_view kCurrentDocumentCondition =
    "d.trashed_at IS NULL AND d.id NOT IN "
    "(SELECT previous_version_id FROM documents WHERE previous_version_id IS NOT NULL)";

// The library's order of documents aliased `d`: latest document date (or
// upload time, without one) first, ties by id. `idx_documents_latest` holds
// this order, so a page of it is read without sorting the library.
inline constexpr std::string_view kLatestDateFirst =
    " ORDER BY COALESCE(d.file_date, d.uploaded_at) DESC, d.id";

// The 9 columns `row_to_archive` reads, in its order.
inline constexpr std::string_view kArchiveColumns =
    "id, name, type, avatar, fields, tags, template_id, created_at, updated_at";

// A JSON column's text read as a list of text: the list, or the empty list
// when the text is not JSON or any element is not text. Never fails.
std::vector<std::string> text_list_or_empty(const std::string& text);

// Reads the row's 21 document columns, without the archive links. Throws
// DbError when a column without a fallback has the wrong storage class.
Document row_to_document(const Statement& st);

// Fills every document's archive ids from one read of the links, each
// document's in the order they were made; a link whose archive id is not
// text is skipped. Throws DbError.
void attach_archive_ids(const Db& db, std::vector<Document>& documents);

// Every row of `sql` (selecting `kDocumentColumns`) as a document with its
// archive links. Throws DbError.
template <class... Args>
std::vector<Document> query_documents(const Db& db, std::string_view sql, const Args&... args) {
  auto documents = query_all(db, sql, row_to_document, args...);
  attach_archive_ids(db, documents);
  return documents;
}

// Reads the row's 9 archive columns. `fields` and `tags` must hold text;
// text of another JSON shape falls back to empty. Throws DbError.
Archive row_to_archive(const Statement& st);

// The document with this id, trashed or superseded alike. Throws NoRows
// ("Query returned no rows") when there is none, DbError otherwise.
Document get_document_by_id(const Db& db, const std::string& id);

// The archive with this id, trashed or not. Throws NoRows when there is none.
Archive archive_by_id(const Db& db, const std::string& id);

}  // namespace kestrova::db
