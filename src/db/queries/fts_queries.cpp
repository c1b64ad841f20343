/*
 * Builds and writes each document's full-text row. The document's stored fields, tags, title and
 * description are read, sorted into three lists (names, emails and tags), and each list is joined
 * with spaces into one column. That row is inserted with the document's own filename, summary and
 * type, plus the text the caller passes. rebuild_document_fts runs the delete and the insert under
 * one savepoint, and refresh_document_fts rebuilds using the text already indexed. Rows are found
 * through kDocumentFtsRows.
 */
#include "db/queries/fts_queries.h"

#include <optional>
#include <string_view>
#include <vector>

#include "db/column_reads.h"
#include "utils/json_columns.h"
#include "utils/utf8.h"

namespace kestrova::db {

namespace {

// What the row is built from besides the document's own columns. A failed
// read (a column of another storage class included) gives the empty
// defaults, so a broken source never blocks indexing.
struct IndexSources {
  // These defaults equal the query's COALESCE values. A failed read therefore builds the same row
  // as a document with no fields and no tags.
  std::string extracted_fields = "{}";
  std::string auto_tags = "[]";
  std::optional<std::string> title;
  std::optional<std::string> description;
};

IndexSources read_index_sources(const Db& db, const std::string& document_id) {
  static constexpr std::string_view kSql = R"(
    SELECT COALESCE(extracted_fields, '{}'), COALESCE(auto_tags, '[]'), title, description
    FROM documents WHERE id = ?1)";
  try {
    return query_one(
        db, kSql,
        [](const Statement& st) {
          return IndexSources{read_text(st, 0), read_text(st, 1), read_optional_text(st, 2),
                              read_optional_text(st, 3)};
        },
        document_id);
  } catch (const DbError&) {
    // With empty sources the row gets blank names, emails and tags. The insert still takes the
    // document's own columns.
    return {};
  }
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// Kept untrimmed: only the test for blankness trims.
void append_if_not_blank(std::vector<std::string>& list, const std::string& text) {
  if (!is_blank(text)) list.push_back(text);
}

void append_text_if_not_blank(std::vector<std::string>& list, const Json& value) {
  if (value.is_string()) append_if_not_blank(list, value.get_ref<const std::string&>());
}

// An object's text `value`; anything of another shape adds nothing.
void append_value(std::vector<std::string>& list, const Json& item) {
  // The contains check comes before the lookup, so reading a missing key from a const object is
  // never attempted.
  if (item.is_object() && item.contains("value")) append_text_if_not_blank(list, item["value"]);
}

void append_values_of_list(std::vector<std::string>& list, const Json& fields,
                           std::string_view key) {
  const auto found = fields.find(key);
  if (found == fields.end() || !found->is_array()) return;
  for (const Json& item : *found) append_value(list, item);
}

struct IndexTexts {
  std::vector<std::string> names;
  std::vector<std::string> emails;
  std::vector<std::string> tags;
};

void add_extracted_fields(IndexTexts& texts, const std::string& fields_text) {
  const Json fields = json_value_or(fields_text, nullptr);
  if (!fields.is_object()) return;
  // The names column also gathers phones, addresses, dates, amounts and id numbers. A search for a
  // phone number matches there.
  for (std::string_view key : {"names", "phones", "addresses", "dates", "amounts", "idNumbers"})
    append_values_of_list(texts.names, fields, key);
  append_values_of_list(texts.emails, fields, "emails");
  // These two keys are single objects, not lists, so their value is read directly from the found
  // member.
  for (std::string_view key : {"expiryDate", "issuingAuthority"}) {
    const auto found = fields.find(key);
    if (found != fields.end()) append_value(texts.names, *found);
  }
  const auto additional = fields.find("additional");
  if (additional == fields.end() || !additional->is_array()) return;
  for (const Json& item : *additional) {
    if (!item.is_object()) continue;
    // Both the label and the field's value are indexed. {"label":"Employer","field":{"value":"X"}}
    // adds "Employer" and then "X" to names.
    if (item.contains("label")) append_text_if_not_blank(texts.names, item["label"]);
    if (item.contains("field")) append_value(texts.names, item["field"]);
  }
}

// Blank tags are kept: they still take their place between the spaces.
void add_tags(IndexTexts& texts, const std::string& tags_text) {
  const Json tags = json_value_or(tags_text, nullptr);
  if (!tags.is_array()) return;
  for (const Json& tag : tags)
    if (tag.is_string()) texts.tags.push_back(tag.get<std::string>());
}

IndexTexts build_index_texts(const IndexSources& sources) {
  IndexTexts texts;
  // Title and description go in first, so they lead the joined names column.
  for (const auto& text : {sources.title, sources.description})
    if (text) append_if_not_blank(texts.names, *text);
  add_tags(texts, sources.auto_tags);
  add_extracted_fields(texts, sources.extracted_fields);
  return texts;
}

std::string join_with_spaces(const std::vector<std::string>& items) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    // ["a","b"] joins to "a b". A blank tag kept by add_tags gives ["a","","b"] → "a  b".
    if (i > 0) joined += ' ';
    joined += items[i];
  }
  return joined;
}

}  // namespace

void add_document_fts(const Db& db, const std::string& document_id,
                      const std::string& indexed_text) {
  const IndexTexts texts = build_index_texts(read_index_sources(db, document_id));
  static constexpr std::string_view kInsert = R"(
    INSERT INTO documents_fts (document_id, filename, ocr_text, summary, extracted_names,
                               extracted_emails, document_type, tags)
    SELECT id, filename, ?2, COALESCE(summary, ''), ?3, ?4, COALESCE(document_type, ''), ?5
    FROM documents WHERE id = ?1)";
  // An id with no documents row makes the SELECT yield nothing, so nothing is inserted.
  execute(db, kInsert, document_id, indexed_text, join_with_spaces(texts.names),
          join_with_spaces(texts.emails), join_with_spaces(texts.tags));
}

void rebuild_document_fts(const Db& db, const std::string& document_id,
                          const std::string& indexed_text) {
  // Delete and insert are one change, so a failed insert keeps the old row.
  Savepoint savepoint(db, "document_fts_row");
  // The old row is deleted before the new one is inserted, inside the savepoint. If the insert
  // fails, both steps roll back together.
  execute(db, "DELETE FROM documents_fts WHERE rowid IN (" + std::string(kDocumentFtsRows) + ")",
          document_id);
  add_document_fts(db, document_id, indexed_text);
  savepoint.release();
}

std::optional<std::string> indexed_document_text(const Db& db, const std::string& document_id) {
  Statement st(db, "SELECT ocr_text FROM documents_fts WHERE rowid IN (" +
                       std::string(kDocumentFtsRows) + ")");
  st.bind(1, document_id);
  // No row gives nothing. A row whose indexed text is not text gives "", which tells "row present"
  // apart from "no row".
  if (!st.step()) return std::nullopt;
  return read_text_if_text(st, 0).value_or("");
}

void refresh_document_fts(const Db& db, const std::string& document_id) {
  // Any value that is not text, and any failed read, carries over as "".
  std::string indexed_text;
  try {
    // A failed read is swallowed, and the rebuild then indexes "" in place of the old text.
    indexed_text = indexed_document_text(db, document_id).value_or("");
  } catch (const DbError&) {
  }
  rebuild_document_fts(db, document_id, indexed_text);
}

}  // namespace kestrova::db
