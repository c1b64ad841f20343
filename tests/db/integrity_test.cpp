#include "db/integrity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/connection.h"
#include "db/schema.h"
#include "support/failing_drive.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::FailingDrive;
using testing::TempDir;

constexpr std::size_t kPageSize = 4096;  // the engine's and the cipher's default

// A library whose saved searches span many pages, closed, so that they all
// sit in the database file.
void library_of_many_pages(const fs::path& path, const std::optional<std::string>& key) {
  Db conn = open_db(path.string(), key);
  run_migrations(conn);
  for (int i = 0; i < 400; ++i)
    execute(
        conn, "INSERT INTO saved_searches (id, name, query, created_at) VALUES (?1, ?2, ?3, ?4)",
        "search-" + std::to_string(i), "Rent", std::string(300, 'x'), "2026-01-01T00:00:00+00:00");
}

// Overwrites the start of the last `count` pages, as a failing disk might.
void damage_last_pages(const fs::path& path, int count) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::size_t pages = fs::file_size(path) / kPageSize;
  ASSERT_GT(pages, static_cast<std::size_t>(count) + 1);
  for (std::size_t page = pages - count; page < pages; ++page) {
    file.seekp(static_cast<std::streamoff>(page * kPageSize));
    file.write("\x2a\xff\xff\xff\xff\xff\xff\xff", 8);
  }
}

int64_t saved_search_count(const Db& conn) {
  return query_one(conn, "SELECT count(*) FROM saved_searches",
                   [](const Statement& st) { return st.int64(0); });
}

// A connection in use, whose cache holds every page, is checked on what the
// drive holds now: plain and encrypted alike, a drive that fails is never
// damage, a file whose pages no longer hold together always is.
TEST(LibraryCheck, TellsAFailingDriveFromDamage) {
  const std::optional<std::string> keys[] = {std::nullopt, "correct horse"};
  for (const auto& key : keys) {
    SCOPED_TRACE(key ? "encrypted" : "plain");
    FailingDrive drive;
    TempDir dir;
    const fs::path path = dir / "kestrova.db";
    library_of_many_pages(path, key);
    const Db conn = open_db(path.string(), key);
    ASSERT_EQ(saved_search_count(conn), 400);

    EXPECT_EQ(check_library_file_afresh(conn).condition, LibraryCondition::kWhole);
    for (const auto reads : {FailingDrive::Reads::kShort, FailingDrive::Reads::kFail}) {
      drive.fail(reads);
      const LibraryCheck check = check_library_file_afresh(conn);
      EXPECT_EQ(check.condition, LibraryCondition::kDriveFailed) << check.text;
      EXPECT_EQ(check.text, "disk I/O error");
    }
    drive.answer();
    EXPECT_EQ(check_library_file_afresh(conn).condition, LibraryCondition::kWhole);
    EXPECT_EQ(saved_search_count(conn), 400);

    damage_last_pages(path, 6);
    const LibraryCheck check = check_library_file_afresh(conn);
    EXPECT_EQ(check.condition, LibraryCondition::kDamaged);
    EXPECT_FALSE(check.text.empty());
  }
}

}  // namespace
}  // namespace kestrova::db
