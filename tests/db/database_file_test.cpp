#include "db/database_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/connection.h"
#include "db/encryption.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

void make_library(const fs::path& path, const std::optional<std::string>& key) {
  Db db = open_db(path.string(), key);
  run_migrations(db);
  execute(db, "UPDATE settings SET value = 'copied' WHERE key = 'theme'");
}

std::string theme_of(const Db& db) {
  return query_one(db, "SELECT value FROM settings WHERE key = 'theme'",
                   [](const Statement& st) { return st.text(0); });
}

TEST(DatabaseFile, EncryptionIsJudgedByTheHeader) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool encrypted;
  };
  const Case cases[] = {
      {"plain library", [](const fs::path& p) { make_library(p, std::nullopt); }, false},
      {"encrypted library", [](const fs::path& p) { make_library(p, "secret"); }, true},
      {"missing file", [](const fs::path&) {}, false},
      {"empty file", [](const fs::path& p) { write_file(p, ""); }, false},
      {"15 bytes", [](const fs::path& p) { write_file(p, "SQLite format 3"); }, false},
      {"header without its NUL", [](const fs::path& p) { write_file(p, "SQLite format 3!"); },
       true},
      {"16 other bytes", [](const fs::path& p) { write_file(p, "0123456789abcdef"); }, true},
      {"plain header, nothing after",
       [](const fs::path& p) { write_file(p, std::string("SQLite format 3\0", 16)); }, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / ("case" + std::to_string(++n) + ".db");
    c.make(path);
    EXPECT_EQ(is_db_file_encrypted(path), c.encrypted);
  }
}

TEST(DatabaseFile, CopyLandsAtExactlyTheGivenPathQuotesIncluded) {
  TempDir dir;
  make_library(dir / "kestrova.db", std::nullopt);
  const Db db = open_db((dir / "kestrova.db").string(), std::nullopt);
  const fs::path target = dir / "it's a \"copy\"'; DROP TABLE settings; --.db";
  vacuum_into(db, target);
  EXPECT_EQ(theme_of(open_db(target.string(), std::nullopt)), "copied");
  EXPECT_EQ(theme_of(db), "copied");
  EXPECT_THROW(vacuum_into(db, target), DbError);  // never over an existing copy
}

TEST(DatabaseFile, CopyOfAKeyedLibraryOpensOnlyWithTheSameKey) {
  TempDir dir;
  make_library(dir / "kestrova.db", "secret");
  const Db db = open_db((dir / "kestrova.db").string(), "secret");
  vacuum_into(db, dir / "copy.db");
  EXPECT_TRUE(is_db_file_encrypted(dir / "copy.db"));
  auto opened = open_db_if_key_fits((dir / "copy.db").string(), "secret");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(theme_of(*opened), "copied");
  EXPECT_FALSE(open_db_if_key_fits((dir / "copy.db").string(), "").has_value());
  EXPECT_FALSE(open_db_if_key_fits((dir / "copy.db").string(), "other").has_value());
}

}  // namespace
}  // namespace kestrova::db
