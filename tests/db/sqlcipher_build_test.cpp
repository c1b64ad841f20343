// The storage engine is compiled by us; these prove the build has what the
// library relies on.
#include <gtest/gtest.h>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

// Returns column 0 of the row query_one hands over as text, so a stored 42 compares as the string
// "42".
std::string scalar(const Db& db, const std::string& sql) {
  return query_one(db, sql, [](const Statement& st) { return st.text(0); });
}

TEST(SqlcipherBuild, ReportsCipherVersion455) {
  Db db = Db::open(":memory:");
  // The exact string pins the engine build the library is compiled against.
  EXPECT_EQ(scalar(db, "PRAGMA cipher_version"), "4.5.5 community");
}

TEST(SqlcipherBuild, Fts5FoldsDiacritics) {
  Db db = Db::open(":memory:");
  // With remove_diacritics 2 the tokenizer folds é to e, so 'cafe' matches only the first row and
  // not 'tea'.
  db.exec("CREATE VIRTUAL TABLE t USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');"
          "INSERT INTO t(body) VALUES ('Un Café noir'), ('tea');");
  EXPECT_EQ(scalar(db, "SELECT body FROM t WHERE t MATCH 'cafe'"), "Un Café noir");
}

TEST(SqlcipherBuild, VacuumIntoCopiesAnEncryptedDatabase) {
  testing::TempDir dir;
  const auto source = (dir / "a.db").string();
  const auto copy = (dir / "b.db").string();
  {
    Db db = Db::open(source);
    db.exec("PRAGMA key = 'k1'; CREATE TABLE t(x); INSERT INTO t VALUES (42);");
    execute(db, "VACUUM INTO ?1", copy);
  }
  // The source connection closed with the block; reading 42 after keying the copy with 'k1' shows
  // VACUUM INTO wrote it under the source's key.
  Db db = Db::open(copy);
  db.exec("PRAGMA key = 'k1'");
  EXPECT_EQ(scalar(db, "SELECT x FROM t"), "42");
}

}  // namespace
}  // namespace kestrova::db
