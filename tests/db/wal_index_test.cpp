/*
 * Checks which WAL index wal_index_for picks for a database path: shared for a file not yet made,
 * for ":memory:" and where the disk has room, private once the disk is full. The private case
 * needs a small mounted disk and is skipped with its reason where none can be made.
 */
#include "db/wal_index.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/schema.h"
#include "support/disk_filler.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(WalIndex, SharedWhereTheDiskHasRoomOrThereIsNoFile) {
  TempDir dir;
  // The file does not exist yet when asked.
  EXPECT_EQ(wal_index_for(dir / "kestrova.db"), WalIndex::kShared);
  EXPECT_EQ(wal_index_for(":memory:"), WalIndex::kShared);
  Db conn = open_db((dir / "kestrova.db").string(), std::nullopt);
  run_migrations(conn);
  EXPECT_FALSE(keeps_private_wal_index(conn));
  // The shared index shows up as the -shm file beside the database.
  EXPECT_TRUE(fs::exists(dir / "kestrova.db-shm"));
}

TEST(WalIndex, PrivateOnAFullDiskWhereTheLibraryStillReads) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  // 2 << 20 bytes is 2 MiB.
  const auto disk = testing::ScopedMount::small_disk(data, 2 << 20);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  const std::string path = (data / "kestrova.db").string();
  {
    Db conn = open_db(path, std::nullopt);
    run_migrations(conn);
  }
  // The migrations ran before the disk filled, so the settings row is there to read.
  testing::fill_disk(data);

  EXPECT_EQ(wal_index_for(path), WalIndex::kPrivate);
  Db conn = open_db(path, std::nullopt);
  EXPECT_TRUE(keeps_private_wal_index(conn));
  EXPECT_EQ(query_one(conn, "SELECT value FROM settings WHERE key = 'language'",
                      [](const Statement& st) { return st.text(0); }),
            "en");
  // With the private index no -shm file appears.
  EXPECT_FALSE(fs::exists(data / "kestrova.db-shm"));
}

}  // namespace
}  // namespace kestrova::db
