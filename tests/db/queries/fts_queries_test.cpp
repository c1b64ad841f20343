/*
 * Tests how the full-text row of a document is built and replaced. Each case writes a document's
 * source columns with store_sources, runs rebuild_document_fts or refresh_document_fts, and reads
 * the documents_fts row back with fts_rows as an FtsRow to compare. TestLibrary supplies the
 * database and the documents. A scoped authorizer makes the insert fail, which shows that a failed
 * rebuild keeps the old row and leaves no transaction open. Other tests check that a document's
 * row is found through an index and that a refresh keeps the indexed text.
 */
#include "db/queries/fts_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;
using Text = std::optional<std::string>;

// Members start empty so that a case names only what it sets.
struct FtsRow {
  std::string filename{};
  // nullopt stands for an indexed value that is not text, as fts_rows reads it, so a text "" and a
  // missing text stay distinct.
  Text ocr_text{};
  std::string summary{};
  std::string names{};
  std::string emails{};
  std::string document_type{};
  std::string tags{};
  bool operator==(const FtsRow&) const = default;
};

// Lets gtest print both rows when a comparison fails, with a marker in place of a missing OCR
// text.
std::ostream& operator<<(std::ostream& out, const FtsRow& r) {
  return out << "{filename=" << r.filename << " ocr=" << r.ocr_text.value_or("<not text>")
             << " summary=" << r.summary << " names=[" << r.names << "] emails=[" << r.emails
             << "] type=" << r.document_type << " tags=[" << r.tags << "]}";
}

// Returns every row with the id, not just the first, so tests catch a duplicate or a missing row.
// The CASE turns any ocr_text that is not text (integer, NULL) into NULL, which optional_text
// reads as nullopt.
std::vector<FtsRow> fts_rows(const Db& db, const std::string& document_id) {
  return query_all(
      db,
      "SELECT filename, CASE WHEN typeof(ocr_text) = 'text' THEN ocr_text END, summary, "
      "extracted_names, extracted_emails, document_type, tags "
      "FROM documents_fts WHERE document_id = ?1",
      [](const Statement& st) {
        return FtsRow{st.text(0), st.optional_text(1), st.text(2), st.text(3),
                      st.text(4), st.text(5),          st.text(6)};
      },
      document_id);
}

// The columns a row is built from, as stored in `documents`.
struct DocumentColumns {
  Text title{};
  Text description{};
  Text auto_tags{};
  Text extracted_fields{};
  Text summary{};
  Text document_type{};
};

// Overwrites all six columns in one statement, so a member a case leaves unset is written too and
// nothing carries over from an earlier write.
void store_sources(const Db& db, const std::string& id, const DocumentColumns& s) {
  execute(db,
          "UPDATE documents SET title = ?2, description = ?3, auto_tags = ?4, "
          "extracted_fields = ?5, summary = ?6, document_type = ?7 WHERE id = ?1",
          id, s.title, s.description, s.auto_tags, s.extracted_fields, s.summary, s.document_type);
}

TEST(RebuildDocumentFts, BuildsTheRowFromTheDocumentsColumns) {
  struct Case {
    std::string_view name;
    DocumentColumns sources;
    FtsRow want;  // the document's file name and "scanned words" are added
  };
  // In the fixed-order case, names come first, then phones, addresses, dates, amounts, and
  // idNumbers last, although the JSON lists idNumbers first. The blank "  ", the number 3, the
  // item without a value and the plain "Bob" are all skipped. " 10 EUR" keeps its leading space,
  // which gives the double space before "10".
  const Case cases[] = {
      {"NULL fields and tags give empty texts", {}, {}},
      {"blank title skipped, padded description kept untrimmed",
       {.title = "   ", .description = " note "},
       {.names = " note "}},
      {"a title of Unicode white space only is blank", {.title = "\u3000\u00a0"}, {}},
      {"tags skip non-text items but keep empty texts",
       {.auto_tags = R"([1, "", "word"])"},
       {.tags = " word"}},
      {"tags that are not a list give nothing", {.auto_tags = R"({"a": "b"})"}, {}},
      {"tags that are not JSON give nothing", {.auto_tags = "tag1, tag2"}, {}},
      {"names given as plain texts add nothing", {.extracted_fields = R"({"names": ["Ann"]})"}, {}},
      {"list keys in their fixed order, unusable values skipped",
       {.extracted_fields = R"({"idNumbers": [{"value": "X1"}],
           "names": [{"value": "Ann"}, {"value": "  "}, {"value": 3}, {"label": "none"}, "Bob"],
           "phones": [{"value": "555"}], "addresses": [{"value": "1 Road"}],
           "dates": [{"value": "2024-01-01"}], "amounts": [{"value": " 10 EUR"}]})"},
       {.names = "Ann 555 1 Road 2024-01-01  10 EUR X1"}},
      {"e-mails go only to the e-mail text",
       {.extracted_fields = R"({"emails": [{"value": "a@x.org"}, {"value": "b@y.org"}]})"},
       {.emails = "a@x.org b@y.org"}},
      {"single-object keys need a text value",
       {.extracted_fields =
            R"({"expiryDate": {"value": "2030-05-01"}, "issuingAuthority": {"value": 7}})"},
       {.names = "2030-05-01"}},
      {"additional gives label then value; blank labels and plain items add nothing",
       {.extracted_fields = R"({"additional": [{"label": "Policy", "field": {"value": "P-9"}},
           {"label": " ", "field": {"value": "V"}}, {"label": 5}, "plain"]})"},
       {.names = "Policy P-9 V"}},
      {"title and description come before the fields",
       {.title = "T",
        .description = "D",
        .extracted_fields = R"({"additional": [{"label": "L", "field": {"value": "W"}}],
           "issuingAuthority": {"value": "Gov"}, "names": [{"value": "Ann"}]})"},
       {.names = "T D Ann Gov L W"}},
      {"fields that are not JSON give nothing", {.extracted_fields = "{names"}, {}},
      {"summary and type copied",
       {.summary = "Short summary", .document_type = "invoice"},
       {.summary = "Short summary", .document_type = "invoice"}},
  };
  TestLibrary library;
  library.add_archive("a1");
  int next_id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids run d1, d2, …, and the expected filename below is built as the id plus ".pdf".
    const std::string id = "d" + std::to_string(++next_id);
    library.add_document("a1", id);
    store_sources(library.db(), id, c.sources);

    // The OCR text is passed in, not read from the document, so every case expects the same
    // "scanned words".
    rebuild_document_fts(library.db(), id, "scanned words");

    FtsRow want = c.want;
    want.filename = id + ".pdf";
    want.ocr_text = "scanned words";
    EXPECT_EQ(fts_rows(library.db(), id), std::vector<FtsRow>{want});
  }
}

TEST(RebuildDocumentFts, ReplacesTheRowKeepingExactlyOne) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_document("a1", "d1");
  library.add_document("a1", "d2");

  // A second rebuild must replace the first row rather than add a second one.
  rebuild_document_fts(library.db(), "d1", "first text");
  rebuild_document_fts(library.db(), "d1", "second text");

  const auto rows = fts_rows(library.db(), "d1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ocr_text, "second text");
  EXPECT_EQ(fts_rows(library.db(), "d2").size(), 1u) << "another document's row was touched";
}

TEST(RebuildDocumentFts, IdWithoutDocumentLosesItsRowAndGetsNone) {
  TestLibrary library;
  // A row whose id matches no document; the rebuild must delete it and, with no document to build
  // from, insert nothing.
  execute(library.db(), "INSERT INTO documents_fts (document_id, ocr_text) VALUES ('gone', 'x')");

  rebuild_document_fts(library.db(), "gone", "new text");

  EXPECT_FALSE(library.has_fts_row("gone"));
}

// In a library of many documents, every rebuild and refresh would otherwise
// read the whole index to find one row.
TEST(RebuildDocumentFts, FindsADocumentsRowThroughAnIndex) {
  TestLibrary library;
  // The shared row-lookup fragment is spliced into both a read and a delete, and its parameter is
  // bound to "d1". Column 3 of EXPLAIN QUERY PLAN is the step's detail text, and the test passes
  // if any step names the covering index.
  const std::string rows(kDocumentFtsRows);
  for (const std::string& sql : {"SELECT ocr_text FROM documents_fts WHERE rowid IN (" + rows + ")",
                                 "DELETE FROM documents_fts WHERE rowid IN (" + rows + ")"}) {
    SCOPED_TRACE(sql);
    const auto plan = query_all(
        library.db(), "EXPLAIN QUERY PLAN " + sql, [](const Statement& st) { return st.text(3); },
        "d1");
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const std::string& step) {
      return step.find("USING COVERING INDEX idx_documents_fts_document") != std::string::npos;
    }));
  }
}

// Refuses any statement that writes into the full-text table itself (its
// shadow tables stay writable, so a DELETE still runs).
class RefuseInsertsIntoDocumentsFts {
 public:
  explicit RefuseInsertsIntoDocumentsFts(const Db& db) : db_(db) {
    // The authorizer stays on the connection until the destructor clears it, so the object must go
    // out of scope before the library is used normally again.
    sqlite3_set_authorizer(db_.handle(), &authorize, nullptr);
  }
  ~RefuseInsertsIntoDocumentsFts() { sqlite3_set_authorizer(db_.handle(), nullptr, nullptr); }

 private:
  static int authorize(void*, int action, const char* table, const char*, const char*,
                       const char*) {
    // SQLite passes a null table name for some actions, hence the check before strcmp.
    const bool refused =
        action == SQLITE_INSERT && table != nullptr && std::strcmp(table, "documents_fts") == 0;
    return refused ? SQLITE_DENY : SQLITE_OK;
  }
  const Db& db_;
};

TEST(RebuildDocumentFts, FailedInsertKeepsTheOldRow) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_document("a1", "d1");
  rebuild_document_fts(library.db(), "d1", "indexed before");
  // Changing the summary after indexing means a successful rebuild would show "changed". An empty
  // summary below therefore proves the row is the old one.
  store_sources(library.db(), "d1", {.summary = "changed"});

  {
    RefuseInsertsIntoDocumentsFts refuse(library.db());
    try {
      rebuild_document_fts(library.db(), "d1", "never indexed");
      FAIL() << "the refused insert did not fail the rebuild";
    } catch (const DbError& e) {
      // The DbError carries SQLite's own message for a denied statement.
      EXPECT_STREQ(e.what(), "not authorized");
    }
  }

  const auto rows = fts_rows(library.db(), "d1");
  ASSERT_EQ(rows.size(), 1u) << "the document fell out of the index";
  EXPECT_EQ(rows[0].ocr_text, "indexed before");
  EXPECT_EQ(rows[0].summary, "");
  // A nonzero autocommit means the rebuild's failed transaction was rolled back rather than left
  // open.
  EXPECT_NE(sqlite3_get_autocommit(library.db().handle()), 0) << "a transaction was left open";
}

TEST(RefreshDocumentFts, CarriesOverTheIndexedTextWithNewTags) {
  struct Case {
    std::string_view name;
    // The literal is spliced into the INSERT, so "42" stores an integer and "NULL" stores a null.
    std::optional<std::string_view> old_ocr_sql;  // the old row's ocr_text; none: no row
    std::string want_ocr;
  };
  const Case cases[] = {
      {"text already indexed is kept", "'kept words'", "kept words"},
      {"never indexed gives an empty text", std::nullopt, ""},
      {"an indexed value that is not text gives an empty text", "42", ""},
      {"a NULL indexed value gives an empty text", "NULL", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    library.add_archive("a1");
    library.add_document("a1", "d1");
    // Clears whatever rows the library already holds, so the only prior row is the one the case
    // inserts.
    execute(library.db(), "DELETE FROM documents_fts");
    if (c.old_ocr_sql) {
      execute(library.db(),
              "INSERT INTO documents_fts (document_id, ocr_text, tags) VALUES ('d1', " +
                  std::string(*c.old_ocr_sql) + ", 'old')");
    }
    store_sources(library.db(), "d1", {.auto_tags = R"(["new", "tags"])"});

    refresh_document_fts(library.db(), "d1");

    const auto rows = fts_rows(library.db(), "d1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ocr_text, c.want_ocr);
    // The old row's tags "old" are replaced by the tags from auto_tags, joined by a space.
    EXPECT_EQ(rows[0].tags, "new tags");
  }
}

}  // namespace
}  // namespace kestrova::db
