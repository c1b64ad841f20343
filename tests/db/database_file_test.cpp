#include "db/database_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/connection.h"
#include "db/encryption.h"
#include "db/schema.h"
#include "services/background_reminders.h"
#include "support/temp_dir.h"
#include "utils/fd.h"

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

// Whether this process holds any lock on the file behind `probe`: a lock of
// an open file description conflicts even with the locks of its own process.
bool locked_by_this_process(const UniqueFd& probe) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(probe.get(), F_OFD_GETLK, &lock) != 0) ADD_FAILURE() << "F_OFD_GETLK failed";
  return lock.l_type != F_UNLCK;
}

// An open library holds a lock on its file for as long as it is open; without
// it another process takes the library for unused and deletes the log of its
// latest commits. Reading the header, as the start and the page both do while
// the library is open, must leave that lock in place.
TEST(DatabaseFile, ReadingTheHeaderKeepsTheOpenLibrarysLock) {
  TempDir dir;
  struct Reader {
    const char* name;
    std::function<void(const fs::path&, bool keyed)> read;
  };
  const Reader readers[] = {
      {"read_database_header",
       [](const fs::path& p, bool keyed) {
         EXPECT_EQ(read_database_header(p) == kPlainDatabaseHeader, !keyed);
       }},
      {"is_db_file_encrypted",
       [](const fs::path& p, bool keyed) { EXPECT_EQ(is_db_file_encrypted(p), keyed); }},
      {"has_plain_sqlite_header",
       [](const fs::path& p, bool keyed) {
         EXPECT_EQ(services::has_plain_sqlite_header(p), !keyed);
       }},
  };
  const std::optional<std::string> keys[] = {std::nullopt, "secret"};
  for (const auto& key : keys) {
    const fs::path path = dir / (key ? "keyed.db" : "plain.db");
    make_library(path, key);
    for (const auto& reader : readers) {
      SCOPED_TRACE(std::string(reader.name) + (key ? ", keyed library" : ", plain library"));
      const UniqueFd probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));  // closed after the library
      const Db library = open_db(path.string(), key);
      theme_of(library);
      ASSERT_TRUE(locked_by_this_process(probe));
      reader.read(path, key.has_value());
      reader.read(path, key.has_value());  // again, as a later call from the page would
      EXPECT_TRUE(locked_by_this_process(probe));
    }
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
