// Opening the library: keys, the connection's settings, and the reference
// rules that only hold because every connection enforces foreign keys.
#include "db/connection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/schema.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

using kestrova::testing::TempDir;

std::string scalar(const Db& db, const std::string& sql) {
  return query_one(db, sql, [](const Statement& st) { return st.text(0); });
}

// A wrong or missing key must throw DbError with SQLITE_NOTADB and the engine's text; an open that
// succeeds is recorded as a failure without ending the test.
void expect_not_a_database(const std::string& path, const std::optional<std::string>& key) {
  try {
    open_db(path, key);
    ADD_FAILURE() << "opened without the right key";
  } catch (const DbError& e) {
    EXPECT_EQ(e.primary_code(), SQLITE_NOTADB);
    EXPECT_STREQ(e.what(), "file is not a database");
  }
}

// No key and an empty key must both give an unencrypted file; each case uses a fresh folder, so
// the second case never reopens the first file.
TEST(OpenDb, NewFileWithoutKeyIsPlainWithWalForeignKeysAndBusyTimeout) {
  for (const auto& key : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(key ? "empty key" : "no key");
    TempDir dir;
    const auto path = dir / "kestrova.db";
    {
      Db db = open_db(path.string(), key);
      // Expected settings: write-ahead journal, foreign keys enforced, and a busy timeout of 5000
      // milliseconds.
      EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
      EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), "1");
      EXPECT_EQ(scalar(db, "PRAGMA busy_timeout"), "5000");
      // Creating a table gives the file content, and the inner block closes the connection before
      // the header is read from disk.
      db.exec("CREATE TABLE t(x)");
    }
    // The background reminder job tells plain files by this header.
    EXPECT_EQ(testing::read_file(path).substr(0, 16), std::string("SQLite format 3\0", 16));
  }
}

// An in-memory database reports the memory journal instead of wal, while foreign keys are still
// enforced.
TEST(OpenDb, MemoryDatabaseOpensWithMemoryJournal) {
  Db db = open_db(":memory:", std::nullopt);
  EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "memory");
  EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), "1");
}

// Missing, empty, wrong and prefix-of-the-right keys must all fail. The right key still opens the
// data afterwards, with the write-ahead journal kept.
TEST(OpenDb, EncryptedFileOpensOnlyWithItsKey) {
  TempDir dir;
  const auto path = (dir / "kestrova.db").string();
  {
    Db db = open_db(path, "right key");
    db.exec("CREATE TABLE t(x); INSERT INTO t VALUES ('kept')");
  }
  // The first 15 bytes differ from the plain header, showing the file is encrypted on disk.
  EXPECT_NE(testing::read_file(path).substr(0, 15), "SQLite format 3");

  struct Case {
    std::string_view name;
    std::optional<std::string> key;
  };
  for (const Case& c : {Case{"no key", std::nullopt}, Case{"empty key", ""},
                        Case{"wrong key", "wrong key"}, Case{"key prefix", "right"}}) {
    SCOPED_TRACE(c.name);
    expect_not_a_database(path, c.key);
  }

  Db db = open_db(path, "right key");
  EXPECT_EQ(scalar(db, "SELECT x FROM t"), "kept");
  EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
}

// The key reaches the engine byte for byte, however it is quoted: a file made
// through the engine's own key call opens with the same text.
TEST(OpenDb, KeysWithQuotesAreTakenLiterally) {
  // Each key holds quote characters that would change meaning if spliced into a quoted SQL
  // literal. A file keyed by the engine must open through open_db, and a file made by open_db must
  // reopen with the same key.
  for (const std::string key : {"it's", "'", "''", "a'; PRAGMA key = 'b", "x'00'"}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const auto made_by_engine = (dir / "engine.db").string();
    {
      Db db = Db::open(made_by_engine);
      // sqlite3_key takes a pointer and a length, so the key's bytes reach the engine with no
      // quoting at all.
      ASSERT_EQ(sqlite3_key(db.handle(), key.data(), static_cast<int>(key.size())), SQLITE_OK);
      db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(scalar(open_db(made_by_engine, key), "SELECT x FROM t"), "1");

    const auto made_by_us = (dir / "ours.db").string();
    open_db(made_by_us, key).exec("CREATE TABLE t(x); INSERT INTO t VALUES (2)");
    EXPECT_EQ(scalar(open_db(made_by_us, key), "SELECT x FROM t"), "2");
    // Shows that open_db really encrypted the file instead of ignoring the key.
    expect_not_a_database(made_by_us, std::nullopt);
  }
}

// The engine reads both texts only up to a NUL: the path would name another
// file, and the key would end up in the engine's syntax error.
TEST(OpenDb, NulBytesAreRefused) {
  // A NUL in either the path or the key is refused with SQLITE_MISUSE and a message naming which
  // one.
  TempDir dir;
  const auto truncated = dir / "a.db";
  const std::string nul(1, '\0');
  struct Case {
    std::string_view name;
    std::string path;
    std::optional<std::string> key;
    std::string want;
  };
  const Case cases[] = {
      {"path", truncated.string() + nul + "b.db", std::nullopt,
       "database path contains a NUL byte"},
      {"key", (dir / "k.db").string(), "secret" + nul + "more", "database key contains a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      open_db(c.path, c.key);
      ADD_FAILURE() << "opened with a NUL byte";
    } catch (const DbError& e) {
      EXPECT_EQ(e.primary_code(), SQLITE_MISUSE);
      EXPECT_EQ(e.what(), c.want);
    }
  }
  // a.db is the file the truncated path would have named; its absence shows the refusal came
  // before any file was made.
  EXPECT_FALSE(std::filesystem::exists(truncated));
}

// The missing parent folder is not created; the engine's SQLITE_CANTOPEN code and text come
// through unchanged.
TEST(OpenDb, MissingFolderFailsWithTheEngineText) {
  TempDir dir;
  try {
    open_db((dir / "missing" / "kestrova.db").string(), std::nullopt);
    ADD_FAILURE() << "opened a file in a missing folder";
  } catch (const DbError& e) {
    EXPECT_EQ(e.primary_code(), SQLITE_CANTOPEN);
    EXPECT_STREQ(e.what(), "unable to open database file");
  }
}

class OpenDbReferences : public ::testing::Test {
 protected:
  // Each test gets a fresh, migrated file opened through open_db, so the reference rules run under
  // the foreign-key setting open_db applies.
  void SetUp() override {
    db_ = open_db((dir_ / "kestrova.db").string(), std::nullopt);
    run_migrations(db_);
  }

  // Inserts a minimal document row; previous is null or the id of an older version, which
  // previous_version_id refers to.
  void add_document(const std::string& id, const std::optional<std::string>& previous) {
    execute(db_, R"(INSERT INTO documents (id, filename, relative_path, file_type, file_hash,
                                           previous_version_id, uploaded_at)
                    VALUES (?1, 'a.pdf', 'a/a.pdf', 'pdf', 'h', ?2, '2024-01-01T00:00:00+00:00'))",
            id, previous);
  }

  void add_archive(const std::string& id) {
    execute(db_, R"(INSERT INTO archives (id, name, type, created_at, updated_at)
                    VALUES (?1, ?1, 'person', '2024-01-01', '2024-01-01'))",
            id);
  }

  // Returns the first row's first column as an integer, for the count queries below.
  int64_t count(const std::string& sql) {
    return query_one(db_, sql, [](const Statement& st) { return st.int64(0); });
  }

  TempDir dir_;
  Db db_;
};

// v2's previous_version_id blocks deleting v1 while v2 exists. Deleting v2 first releases v1, and
// each delete affects one row.
TEST_F(OpenDbReferences, OlderVersionCannotGoBeforeTheNewer) {
  add_document("v1", std::nullopt);
  add_document("v2", "v1");
  try {
    execute(db_, "DELETE FROM documents WHERE id = 'v1'");
    ADD_FAILURE() << "deleted a document that a newer version names";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
  }
  EXPECT_EQ(execute(db_, "DELETE FROM documents WHERE id = 'v2'"), 1);
  EXPECT_EQ(execute(db_, "DELETE FROM documents WHERE id = 'v1'"), 1);
}

// Links, relations in either direction, reminders, jobs and the full-text row of the deleted
// archive all go. The other archive's rows stay, including its self-relation r3, along with the
// shared document and the activity entry.
TEST_F(OpenDbReferences, DeletingAnArchiveTakesItsRowsButKeepsDocuments) {
  add_archive("gone");
  add_archive("other");
  add_document("d1", std::nullopt);
  db_.exec(R"(
    INSERT INTO archive_documents VALUES ('gone', 'd1', 't'), ('other', 'd1', 't');
    INSERT INTO archive_relations (id, from_archive_id, to_archive_id, relation_type, created_at)
      VALUES ('r1', 'gone', 'other', 'x', 't'), ('r2', 'other', 'gone', 'x', 't'),
             ('r3', 'other', 'other', 'x', 't');
    INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, created_at)
      VALUES ('m1', 'gone', 'd1', 'expiry', 'm', '2030-01-01', 't'),
             ('m2', 'other', 'd1', 'expiry', 'm', '2030-01-01', 't');
    INSERT INTO processing_jobs (id, document_id, archive_id, job_type, created_at, updated_at)
      VALUES ('j1', NULL, 'gone', 'ocr', 't', 't'), ('j2', 'd1', 'other', 'ocr', 't', 't');
    INSERT INTO activity_log (id, archive_id, kind, created_at) VALUES ('l1', 'gone', 'x', 't');
  )");

  EXPECT_EQ(execute(db_, "DELETE FROM archives WHERE id = 'gone'"), 1);

  struct Case {
    std::string_view name;
    std::string sql;
    int64_t want;
  };
  const Case cases[] = {
      {"links", "SELECT count(*) FROM archive_documents WHERE archive_id = 'gone'", 0},
      {"relations",
       "SELECT count(*) FROM archive_relations WHERE 'gone' IN (from_archive_id, to_archive_id)",
       0},
      {"reminders", "SELECT count(*) FROM reminders WHERE archive_id = 'gone'", 0},
      {"jobs", "SELECT count(*) FROM processing_jobs WHERE archive_id = 'gone'", 0},
      {"full-text row", "SELECT count(*) FROM archives_fts WHERE archive_id = 'gone'", 0},
      {"other archive's link", "SELECT count(*) FROM archive_documents", 1},
      {"other archive's relation", "SELECT count(*) FROM archive_relations", 1},
      {"other archive's reminder", "SELECT count(*) FROM reminders", 1},
      {"other archive's job", "SELECT count(*) FROM processing_jobs", 1},
      {"other archive's full-text row", "SELECT count(*) FROM archives_fts", 1},
      {"document", "SELECT count(*) FROM documents WHERE id = 'd1'", 1},
      {"activity", "SELECT count(*) FROM activity_log WHERE archive_id = 'gone'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count(c.sql), c.want);
  }
}

// Deleting the document removes its links and jobs, but its reminder stays with document_id set to
// null.
TEST_F(OpenDbReferences, DeletingADocumentClearsItsRemindersAndDropsItsLinks) {
  add_archive("a1");
  add_document("d1", std::nullopt);
  db_.exec(R"(
    INSERT INTO archive_documents VALUES ('a1', 'd1', 't');
    INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, created_at)
      VALUES ('m1', 'a1', 'd1', 'expiry', 'm', '2030-01-01', 't');
    INSERT INTO processing_jobs (id, document_id, job_type, created_at, updated_at)
      VALUES ('j1', 'd1', 'ocr', 't', 't');
  )");
  EXPECT_EQ(execute(db_, "DELETE FROM documents WHERE id = 'd1'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM archive_documents"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM processing_jobs"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM reminders WHERE id = 'm1' AND document_id IS NULL"), 1);
}

}  // namespace
}  // namespace kestrova::db
