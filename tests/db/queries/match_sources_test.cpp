/*
 * Tests the SQL function named by kMatchedColumns, which register_matched_columns adds to a
 * connection and which returns a bit mask of the full-text columns a MATCH query hit in a row.
 * matched_columns_of_first_row builds a SELECT around that name and reads the mask of the first
 * matching row. The function must be registered on each connection before the helper runs,
 * including every newly opened one.
 */
#include "db/queries/match_sources.h"

#include <gtest/gtest.h>

#include <string>

#include "db/connection.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

int64_t matched_columns_of_first_row(const Db& db, const std::string& fts_query) {
  return query_one(
      db,
      "SELECT " + std::string(kMatchedColumns) +
          "(documents_fts) FROM documents_fts WHERE documents_fts MATCH ?1",
      [](const Statement& st) { return st.int64(0); }, fts_query);
}

TEST(MatchedColumns, MarksEachColumnHoldingAPhrase) {
  TestLibrary library;
  execute(library.db(),
          "INSERT INTO documents_fts (document_id, filename, ocr_text, tags) "
          "VALUES ('d1', 'alpha', 'beta gamma', 'alpha')");
  register_matched_columns(library.db());

  // 'alpha' was inserted into two columns, so two bits are expected. The OR query adds one more
  // bit for 'gamma' in ocr_text.
  EXPECT_EQ(matched_columns_of_first_row(library.db(), R"("alpha")"), (1 << 1) | (1 << 7));
  EXPECT_EQ(matched_columns_of_first_row(library.db(), R"("gamma" OR "alpha")"),
            (1 << 1) | (1 << 2) | (1 << 7));
}

TEST(MatchedColumns, IsRegisteredAgainOnEveryNewConnection) {
  TestLibrary library;
  execute(library.db(), "INSERT INTO documents_fts (document_id, ocr_text) VALUES ('d1', 'word')");
  const std::string path = (library.data_dir() / "kestrova.db").string();
  // A closed connection's handle may be handed out again; it must not count
  // as one that already has the function.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round opens and closes its own connection to the library's database file. Registration
    // on one connection must not carry over to the next, and 'word' in ocr_text sets the same bit
    // that 'gamma' did in the other test.
    Db db = open_db(path, std::nullopt);
    register_matched_columns(db);
    EXPECT_EQ(matched_columns_of_first_row(db, R"("word")"), 1 << 2);
  }
}

}  // namespace
}  // namespace kestrova::db
