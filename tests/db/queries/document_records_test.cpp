/*
 * Tests how document and archive rows are read into records and written as JSON. The Records
 * fixture builds one archive "a" holding one document "d". Tests then overwrite single columns
 * with raw SQL literals and read the row back through get_document_by_id, or feed literal rows to
 * row_to_archive. They check key order and nulls from to_json and write_json, fallbacks for
 * malformed JSON columns, DbError for wrong storage classes, archive links, NoRows for unknown
 * ids, and which rows kCurrentDocumentCondition keeps.
 */
#include "db/queries/document_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// Collects member names in the record's own iteration order, so tests can compare the exact
// sequence of written keys and not just their values.
std::vector<std::string> keys_of(const OrderedJson& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

// A library holding archive "a" and its document "d".
class Records : public ::testing::Test {
 protected:
  // Every Records test starts from document "d" linked to archive "a", unless it adds rows of its
  // own.
  Records() {
    library.add_archive("a");
    library.add_document("a", "d");
  }

  // Stores an SQL literal (NULL, a number, text or a blob) in one column of "d".
  void store(const std::string& column, const std::string& literal) {
    // The column name and literal are pasted into the SQL unescaped, so callers pass the literal
    // already in SQL form: NULL, a bare number, quoted text or X'..' for a blob.
    library.db().exec("UPDATE documents SET " + column + " = " + literal + " WHERE id = 'd'");
  }

  // Reads "d" afresh on each call, so a value set by store is seen by the next read.
  OrderedJson document_json() { return get_document_by_id(library.db(), "d").to_json(); }

  TestLibrary library;
};

// With only the fixture's defaults stored, the JSON must carry all twenty-two keys in this order,
// and optional members must appear as null rather than be left out.
TEST_F(Records, DocumentWritesAllKeysInOrderWithNullsForAbsentValues) {
  const OrderedJson json = document_json();
  const std::vector<std::string> want = {
      "id",         "filename",        "relativePath", "fileType",
      "mimeType",   "sizeBytes",       "fileHash",     "ocrText",
      "ocrStatus",  "ocrLanguages",    "summary",      "documentType",
      "autoTags",   "extractedFields", "version",      "previousVersionId",
      "archiveIds", "uploadedAt",      "fileDate",     "expiryDate",
      "title",      "description"};
  EXPECT_EQ(keys_of(json), want);
  // The fixture sets none of these ten, so each must be JSON null; streaming the key into the
  // failure message names the one that failed.
  for (const char* key : {"mimeType", "ocrText", "ocrLanguages", "summary", "documentType",
                          "previousVersionId", "fileDate", "expiryDate", "title", "description"}) {
    EXPECT_TRUE(json[key].is_null()) << key;
  }
  // archiveIds comes from the archive link made in the fixture, not from a column of the row.
  EXPECT_EQ(json["archiveIds"], OrderedJson::array({"a"}));
  // A freshly added row reads as size 0 and version 1.
  EXPECT_EQ(json["sizeBytes"], 0);
  EXPECT_EQ(json["version"], 1);
}

// The page reads these members by name and in this order.
TEST(DocumentJson, WrittenTextHoldsEveryMemberInOrderSetOrAbsent) {
  // full sets every member, including values the writer must escape, re-encode or nest.
  Document full;
  full.id = "d1";
  full.filename = "Passeport \"Marie\".pdf";
  full.relative_path = "a/d1.pdf";
  full.file_type = "pdf";
  full.mime_type = "application/pdf";
  // Five billion is past the 32-bit range, so sizeBytes must be written as a 64-bit number without
  // loss.
  full.size_bytes = 5'000'000'000;
  full.file_hash = "abc";
  // The trailing \xFF is not valid UTF-8; the expected text keeps the newline and tab but shows
  // that byte replaced by U+FFFD.
  full.ocr_text = "ligne 1\nligne\t2 \xFF";
  full.ocr_status = "done";
  full.ocr_languages = std::vector<std::string>{"fra", "eng"};
  // UTF-8 bytes for accented letters, expected to come through unchanged in the expected JSON.
  full.summary = "r\xC3\xA9sum\xC3\xA9";
  full.document_type = "passport";
  full.auto_tags = {"id", "travel"};
  // extracted_fields holds JSON text, and the writer embeds it as a nested object rather than as a
  // quoted string.
  full.extracted_fields = R"({"amount":12.5,"names":[{"value":"Marie"}]})";
  full.version = 3;
  full.previous_version_id = "d0";
  full.archive_ids = {"a", "b"};
  full.uploaded_at = "2026-01-02T03:04:05Z";
  full.file_date = "2025-12-31";
  full.expiry_date = "2030-06-01";
  full.title = "Passeport";
  // The backslash here must be escaped in the written text.
  full.description = "\\ back";
  const OrderedJson want_full = OrderedJson::parse(R"({
    "id": "d1", "filename": "Passeport \"Marie\".pdf", "relativePath": "a/d1.pdf",
    "fileType": "pdf", "mimeType": "application/pdf", "sizeBytes": 5000000000,
    "fileHash": "abc", "ocrText": "ligne 1\nligne\t2 \uFFFD", "ocrStatus": "done",
    "ocrLanguages": ["fra", "eng"], "summary": "résumé", "documentType": "passport",
    "autoTags": ["id", "travel"],
    "extractedFields": {"amount": 12.5, "names": [{"value": "Marie"}]},
    "version": 3, "previousVersionId": "d0", "archiveIds": ["a", "b"],
    "uploadedAt": "2026-01-02T03:04:05Z", "fileDate": "2025-12-31", "expiryDate": "2030-06-01",
    "title": "Passeport", "description": "\\ back"})");

  // bare sets only id and ocr_status. It is expected to show empty strings for required text, null
  // for optional members, empty arrays for tags and archive ids, an empty object for fields and
  // version 1.
  Document bare;
  bare.id = "d2";
  bare.ocr_status = "pending";
  const OrderedJson want_bare = OrderedJson::parse(R"({
    "id": "d2", "filename": "", "relativePath": "", "fileType": "", "mimeType": null,
    "sizeBytes": 0, "fileHash": "", "ocrText": null, "ocrStatus": "pending",
    "ocrLanguages": null, "summary": null, "documentType": null, "autoTags": [],
    "extractedFields": {}, "version": 1, "previousVersionId": null, "archiveIds": [],
    "uploadedAt": "", "fileDate": null, "expiryDate": null, "title": null,
    "description": null})");

  // Each document goes through both the streaming JsonWriter and to_json; comparing dumps checks
  // that both paths give the same members in the same order.
  for (const auto& [document, want] : {std::pair{full, want_full}, std::pair{bare, want_bare}}) {
    SCOPED_TRACE(document.id);
    JsonWriter writer;
    document.write_json(writer);
    // The writer's text is parsed back so it is compared by value and member order, not by
    // whitespace.
    EXPECT_EQ(OrderedJson::parse(writer.text()).dump(), want.dump());
    EXPECT_EQ(document.to_json().dump(), want.dump());
  }
}

// One row is reused for all cases; each case overwrites one column, and a bad value must read as a
// fallback instead of throwing.
TEST_F(Records, JsonColumnsFallBackWithoutFailingTheRow) {
  struct Case {
    std::string column;
    std::string literal;
    std::string key;
    std::string want;  // the written member, as compact JSON
  };
  // auto_tags keeps only text holding an array of strings; anything else, a blob included, reads
  // as []. extracted_fields keeps any valid JSON, with object keys sorted at every level, but
  // gives {} for unparsable or trailing text. ocr_languages must be an array of strings, else
  // null.
  const Case cases[] = {
      {"auto_tags", "NULL", "autoTags", "[]"},
      {"auto_tags", "'[\"x\",1]'", "autoTags", "[]"},
      {"auto_tags", "'not json'", "autoTags", "[]"},
      {"auto_tags", "'{\"x\":\"y\"}'", "autoTags", "[]"},
      {"auto_tags", "X'5B2278225D'", "autoTags", "[]"},  // the text ["x"] as a blob
      {"auto_tags", "'[\"b\",\"a\"]'", "autoTags", "[\"b\",\"a\"]"},
      {"extracted_fields", "NULL", "extractedFields", "{}"},
      {"extracted_fields", "'[1,2]'", "extractedFields", "[1,2]"},
      {"extracted_fields", "'not json'", "extractedFields", "{}"},
      {"extracted_fields", "'{} trailing'", "extractedFields", "{}"},
      {"extracted_fields", "'\"text\"'", "extractedFields", "\"text\""},
      {"extracted_fields", "'{\"b\":1,\"a\":{\"d\":2,\"c\":3}}'", "extractedFields",
       "{\"a\":{\"c\":3,\"d\":2},\"b\":1}"},
      {"ocr_languages", "NULL", "ocrLanguages", "null"},
      {"ocr_languages", "'[\"eng\",\"fra\"]'", "ocrLanguages", "[\"eng\",\"fra\"]"},
      {"ocr_languages", "'eng'", "ocrLanguages", "null"},
      {"ocr_languages", "'[\"eng\",2]'", "ocrLanguages", "null"},
  };
  // Values left by earlier cases stay in the other columns; this does no harm because each case
  // reads only its own key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + " = " + c.literal);
    store(c.column, c.literal);
    EXPECT_EQ(document_json()[c.key].dump(), c.want);
  }
}

// Unlike the JSON columns, a typed column holding a value of another storage class makes the whole
// read throw DbError.
TEST_F(Records, ColumnOfTheWrongStorageClassFailsTheDocument) {
  struct Case {
    std::string column;
    std::string literal;
  };
  // Text or a real in the size, a blob in text columns, and a version of 4294967296, which does
  // not fit in 32 bits, are each refused.
  const Case cases[] = {
      {"size_bytes", "'large'"}, {"size_bytes", "1.5"},     {"filename", "X'00'"},
      {"mime_type", "X'00'"},    {"version", "4294967296"}, {"version", "'two'"},
      {"uploaded_at", "X'00'"},  {"title", "X'00'"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + " = " + c.literal);
    // Each case breaks its own new document, so one bad row cannot hide another's failure.
    const std::string id = "broken" + std::to_string(++n);
    library.add_document("a", id);
    library.db().exec("UPDATE documents SET " + c.column + " = " + c.literal + " WHERE id = '" +
                      id + "'");
    EXPECT_THROW(get_document_by_id(library.db(), id), DbError);
  }
  // The untouched "d" still reads, showing a failure is confined to the broken row.
  EXPECT_EQ(get_document_by_id(library.db(), "d").id, "d");
}

// archive_ids lists every archive_documents link for the document; no order is promised, so the
// test sorts before comparing.
TEST_F(Records, ArchiveIdsListEveryLinkAndNoneForAnInboxDocument) {
  library.add_archive("b");
  library.link("b", "d");
  auto ids = get_document_by_id(library.db(), "d").archive_ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));

  // With every link deleted, the document belongs to no archive; it reads with empty archive_ids
  // rather than failing.
  library.db().exec("DELETE FROM archive_documents");
  EXPECT_TRUE(get_document_by_id(library.db(), "d").archive_ids.empty());
}

// Reads by id ignore trashed_at on both documents and archives, while an unknown id raises NoRows
// with a fixed message.
TEST_F(Records, SingleReadsAnswerTrashedRowsAndNoRowsForUnknownIds) {
  store("trashed_at", "'2024-01-01T00:00:00+00:00'");
  library.db().exec("UPDATE archives SET trashed_at = '2024-01-01T00:00:00+00:00'");
  EXPECT_EQ(get_document_by_id(library.db(), "d").id, "d");
  EXPECT_EQ(archive_by_id(library.db(), "a").id, "a");
  // The unary plus turns each captureless lambda into a plain function pointer, so both share one
  // type in the initializer list.
  for (const auto& read : {+[](const Db& db) { get_document_by_id(db, "nope"); },
                           +[](const Db& db) { archive_by_id(db, "nope"); }}) {
    try {
      read(library.db());
      // Reached only if the read returned instead of throwing.
      ADD_FAILURE() << "an unknown id was read";
    } catch (const NoRows& e) {
      EXPECT_STREQ(e.what(), "Query returned no rows");
    }
  }
}

// Reads one archive row given as SQL literals, without the table's constraints.
Archive archive_from(const Db& db, const std::string& fields, const std::string& tags) {
  // Selects nine literal columns, with fields and tags as the fifth and sixth, and hands the
  // single row to row_to_archive. No table is involved, so values the schema would refuse can be
  // fed in.
  return query_one(db,
                   "SELECT 'id', 'name', 'person', NULL, " + fields + ", " + tags +
                       ", NULL, 'created', 'updated'",
                   row_to_archive);
}

// Archive JSON always carries nine keys; absent avatar and template id appear as null.
TEST_F(Records, ArchiveWritesNineKeysInOrderAndFallsBackOnFieldsAndTags) {
  const OrderedJson json = archive_from(library.db(), "'{}'", "'[]'").to_json();
  EXPECT_EQ(keys_of(json),
            (std::vector<std::string>{"id", "name", "type", "avatar", "fields", "tags",
                                      "templateId", "createdAt", "updatedAt"}));
  EXPECT_TRUE(json["avatar"].is_null());
  EXPECT_TRUE(json["templateId"].is_null());

  struct Case {
    std::string fields;
    std::string tags;
    std::string want_fields;
    std::string want_tags;
  };
  // fields must be an object of string values and tags an array of strings. One non-string entry,
  // a wrong container kind or unparsable text discards the whole value, giving {} and [].
  const Case cases[] = {
      {"'{\"k\":\"v\"}'", "'[\"t\"]'", "{\"k\":\"v\"}", "[\"t\"]"},
      {"'{\"k\":1}'", "'[\"t\",2]'", "{}", "[]"},
      {"'not json'", "'not json'", "{}", "[]"},
      {"'[\"v\"]'", "'{\"t\":\"u\"}'", "{}", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields + " / " + c.tags);
    const OrderedJson archive = archive_from(library.db(), c.fields, c.tags).to_json();
    EXPECT_EQ(archive["fields"].dump(), c.want_fields);
    EXPECT_EQ(archive["tags"].dump(), c.want_tags);
  }
}

// Unlike malformed text, a NULL or a blob in fields or tags throws DbError for the row.
TEST_F(Records, ArchiveWhoseFieldsOrTagsAreNotTextFailsTheRow) {
  for (const auto& [fields, tags] :
       {std::pair{"NULL", "'[]'"}, std::pair{"'{}'", "NULL"}, std::pair{"'{}'", "X'5B5D'"}}) {
    SCOPED_TRACE(std::string(fields) + " / " + tags);
    EXPECT_THROW(archive_from(library.db(), fields, tags), DbError);
  }
}

// d has no versions; v1 is superseded by v2; w1 is named by w2 even though w2 is trashed; w2 and
// gone are trashed. So only d and v2 count as current.
TEST_F(Records, CurrentDocumentsExcludeTrashedAndEveryVersionATrashedNewerOneNames) {
  library.add_document("a", "v1");
  library.add_document("a", "v2", {.previous_version_id = "v1"});
  library.add_document("a", "w1");
  library.add_document("a", "w2",
                       {.trashed_at = "2024-01-01T00:00:00+00:00", .previous_version_id = "w1"});
  library.add_document("a", "gone", {.trashed_at = "2024-01-01T00:00:00+00:00"});
  // The condition is an SQL fragment written against the alias d, so the query must use that
  // alias.
  const std::string sql = "SELECT d.id FROM documents d WHERE " +
                          std::string(kCurrentDocumentCondition) + " ORDER BY d.id";
  // query_all maps each row through the lambda, here to its first column as text.
  const auto ids = query_all(library.db(), sql, [](const Statement& st) { return st.text(0); });
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "v2"}));
}

}  // namespace
}  // namespace kestrova::db
