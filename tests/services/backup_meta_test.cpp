/*
 * Checks backup_meta_text on in-memory databases: the settings table becomes a byte-ordered JSON
 * object of its text rows, next to the row count of archive_templates, and missing tables give
 * smaller output.
 */
#include "services/backup_meta.h"

#include <gtest/gtest.h>

#include "db/connection.h"

namespace kestrova::services {
namespace {

db::Db memory_db(const char* schema) {
  db::Db db = db::open_db(":memory:", std::nullopt);
  db.exec(schema);
  return db;
}

// Z (0x5A) sorts before every lowercase key; quotes are escaped and non-ASCII text is written as
// raw UTF-8.
TEST(BackupMeta, GoldenBytesWithSettingsInByteOrder) {
  const db::Db db = memory_db(R"(
    CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);
    CREATE TABLE archive_templates (id TEXT);
    INSERT INTO settings VALUES ('theme', 'dark'), ('Zeta', 'upper case sorts first'),
      ('storage_root', '/home/a "quoted" b'), ('language', '中文');
    INSERT INTO archive_templates VALUES ('t1'), ('t2');
  )");
  EXPECT_EQ(backup_meta_text(db), R"({
  "settings": {
    "Zeta": "upper case sorts first",
    "language": "中文",
    "storage_root": "/home/a \"quoted\" b",
    "theme": "dark"
  },
  "templateCount": 2
})");
}

// Only rows whose key and value are both valid UTF-8 text survive; the number, NULL, numeric key,
// blob and bad UTF-8 rows are dropped.
TEST(BackupMeta, LeavesOutRowsThatAreNotText) {
  const db::Db db = memory_db(R"(
    CREATE TABLE settings (key, value);
    CREATE TABLE archive_templates (id TEXT);
    INSERT INTO settings VALUES ('kept', 'yes'), ('number', 5), ('nothing', NULL),
      (7, 'numeric key'), ('blob', x'00ff'), ('bad utf-8', CAST(x'ff' AS TEXT));
  )");
  EXPECT_EQ(backup_meta_text(db), R"({
  "settings": {
    "kept": "yes"
  },
  "templateCount": 0
})");
}

TEST(BackupMeta, FallsBackWhenTablesAreMissing) {
  struct Case {
    const char* name;
    const char* schema;
    const char* want;
  };
  // Without a settings table the output is an empty object with no templateCount, though the
  // templates table exists.
  const Case cases[] = {
      {"no templates table", "CREATE TABLE settings (key TEXT, value TEXT);",
       "{\n  \"settings\": {},\n  \"templateCount\": 0\n}"},
      {"no settings table", "CREATE TABLE archive_templates (id TEXT);", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(backup_meta_text(memory_db(c.schema)), c.want);
  }
}

}  // namespace
}  // namespace kestrova::services
