/*
 * Tests take_pre_update_snapshot, which copies the open library database into a
 * "pre-update-snapshots" folder under the data directory as kestrova-YYYYMMDD-HHMMSS.db, named
 * from the UTC time passed in, and then prunes snapshot files so that the three newest remain. It
 * also tests sweep_unfinished_snapshots and the name helpers is_snapshot_name and snapshot_name.
 * The Snapshots fixture opens a migrated database and sets a recognisable theme value, so any copy
 * can be checked by reading that value back. Failures reach callers as exceptions whose text
 * starts with "pre-update snapshot failed: ".
 */
#include "services/db_snapshots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "db/connection.h"
#include "db/schema.h"
#include "support/scoped_mount.h"
#include "support/scoped_time_zone.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 23:59:58 UTC on 2024-03-05, two seconds before midnight: in any zone ahead of UTC the local date
// is already the 6th, so a name built from local time would differ.
const Clock::time_point kTaken = sys_days{2024y / March / 5} + 23h + 59min + 58s;

// Only the entries directly inside folder, not recursive, collected into a set so that comparisons
// ignore listing order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class Snapshots : public ::testing::Test {
 protected:
  Snapshots() {
    // The connection is installed through with(), the same accessor the snapshot code uses, so the
    // copy sees the migrated schema and the marked theme.
    db.with([&](db::Db& conn) {
      conn = db::open_db((dir / "kestrova.db").string(), std::nullopt);
      db::run_migrations(conn);
      conn.exec("UPDATE settings SET value = 'before the update' WHERE key = 'theme'");
    });
  }

  // Snapshots land in dir/pre-update-snapshots, which is the fixture's folder member.
  fs::path take(Clock::time_point at = kTaken) {
    return take_pre_update_snapshot(db, dir.path(), at);
  }

  TempDir dir;
  // Members initialise in declaration order, so dir exists before folder is derived from it and
  // before db is filled in the constructor.
  fs::path folder = dir / "pre-update-snapshots";
  db::DbConnection db;
};

TEST_F(Snapshots, FirstSnapshotMakesTheFolderAndIsNamedInUtc) {
  // Under a zone ahead of UTC the expected name still reads 20240305-235958, which proves the name
  // comes from UTC.
  testing::ScopedTimeZone ahead(testing::kZoneAheadOfUtc);
  const fs::path snapshot = take();
  EXPECT_EQ(snapshot, folder / "kestrova-20240305-235958.db");
  const db::Db copy = db::open_db(snapshot.string(), std::nullopt);
  EXPECT_EQ(db::query_one(copy, "SELECT value FROM settings WHERE key = 'theme'",
                          [](const db::Statement& st) { return st.text(0); }),
            "before the update");
}

TEST_F(Snapshots, KeepsTheThreeNewestAndTouchesNothingElse) {
  fs::create_directories(folder);
  for (const char* name :
       {"kestrova-20230101-000000.db", "kestrova-20230601-120000.db", "kestrova-20240101-080000.db",
        "notes.txt", "archive.db", "kestrova-2023.db", "KESTROVA-20000101-000000.db",
        "kestrova-20000101-000000.db.bak", "kestrova-2000010a-000000.db"})
    write_file(folder / name, "kept by the user");
  // Only regular files whose names match the snapshot pattern exactly take part in pruning. The
  // oldest matching file, 20230101, is removed so that three remain together with the new one, and
  // this snapshot-named folder is left alone.
  fs::create_directory(folder / "kestrova-19990101-000000.db");  // a folder, not a snapshot

  take();

  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"kestrova-20230601-120000.db", "kestrova-20240101-080000.db",
                                   "kestrova-20240305-235958.db", "notes.txt", "archive.db",
                                   "kestrova-2023.db", "KESTROVA-20000101-000000.db",
                                   "kestrova-20000101-000000.db.bak", "kestrova-2000010a-000000.db",
                                   "kestrova-19990101-000000.db"}));
}

TEST_F(Snapshots, SecondSnapshotOfTheSameSecondFailsAndKeepsTheFirst) {
  const fs::path first = take();
  const std::string bytes = read_file(first);
  // 400 ms later is the same second and so the same name: the take must fail rather than
  // overwrite, and the first snapshot's bytes must stay unchanged.
  const std::string error = error_of([&] { take(kTaken + 400ms); });
  EXPECT_TRUE(error.starts_with("pre-update snapshot failed: ")) << error;
  // The reason after the prefix must not be empty.
  EXPECT_GT(error.size(), std::string("pre-update snapshot failed: ").size());
  EXPECT_EQ(read_file(first), bytes);
}

TEST_F(Snapshots, LibraryThatIsNotOpenIsNotSnapshotted) {
  // Three earlier snapshots, one per day before kTaken, fill the kept count, so any prune on a
  // failed take would show up as a missing name.
  for (int day = 1; day <= 3; ++day) take(kTaken - days(day));
  const auto before = names_in(folder);
  // With an in-memory database in place of the library the take must report "not open" and leave
  // the three snapshots as they were: a failed take prunes nothing.
  db.with([](db::Db& conn) { conn = db::Db::open(":memory:"); });  // a locked library's stand-in
  EXPECT_EQ(error_of([&] { take(); }),
            "pre-update snapshot failed: the library database is not open");
  EXPECT_EQ(names_in(folder), before);
}

// The engine answers "database or disk is full" when the disk fills during
// the copy; a small file system of the test's own is that disk.
TEST_F(Snapshots, CopiesThatFailOnAFullDiskLeaveNothingAndPushNoSnapshotOut) {
  const fs::path data = dir / "data";
  fs::create_directories(data);
  // 2 << 20 is a 2 MiB file system mounted at data; the test is skipped where such a mount cannot
  // be made.
  const auto disk = testing::ScopedMount::small_disk(data, 2 << 20);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  const fs::path snapshots = data / kSnapshotFolder;
  const auto take_on_disk = [&](Clock::time_point at) {
    return take_pre_update_snapshot(db, data, at);
  };
  // Two snapshots fit while the database is small, giving the names that must survive every failed
  // attempt.
  const std::string first = take_on_disk(kTaken).filename();
  const std::string second = take_on_disk(kTaken + 1h).filename();
  db.with([](db::Db& conn) {
    conn.exec("CREATE TABLE filler (bytes BLOB)");
    // 48 random blobs of 64 KiB add about 3 MiB, more than the whole 2 MiB disk, so the copy runs
    // out of space.
    conn.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48) "
        "INSERT INTO filler SELECT randomblob(65536) FROM n");
  });

  // Each of three failed attempts, one minute apart, must leave no partial file and push neither
  // earlier snapshot out.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(error_of([&] { take_on_disk(kTaken + 2h + attempt * 1min); }),
              "pre-update snapshot failed: database or disk is full");
    EXPECT_EQ(names_in(snapshots), (std::set<std::string>{first, second}));
  }

  // Once the filler table is dropped a take succeeds again and adds a third name beside the first
  // two.
  db.with([](db::Db& conn) { conn.exec("DROP TABLE filler"); });
  const std::string third = take_on_disk(kTaken + 3h).filename();
  EXPECT_EQ(names_in(snapshots), (std::set<std::string>{first, second, third}));
}

// Earlier versions left an empty file under a snapshot's name for each copy
// that failed: such files neither count towards the three kept nor survive
// a start.
TEST_F(Snapshots, EmptyFilesOfFailedCopiesDoNotCountAndAreSweptAway) {
  const std::string first = take(kTaken).filename();
  const std::string second = take(kTaken + 1h).filename();
  // Zero-length files with snapshot names, dated after the first two snapshots, stand for copies
  // that failed.
  for (const char* empty : {"kestrova-20240306-000000.db", "kestrova-20240306-000100.db"})
    write_file(folder / empty, "");
  // Two days later: the empty files are not counted among the three kept, so first and second
  // survive, and the take itself does not delete them.
  const std::string third = take(kTaken + 2 * 24h).filename();
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{first, second, third, "kestrova-20240306-000000.db",
                                   "kestrova-20240306-000100.db"}));

  // A hidden ".part" file is what a copy killed mid-run leaves.
  write_file(folder / ".kestrova-20240308-000000.db.part", "half a copy of a killed run");
  write_file(folder / "notes.txt", "");
  write_file(folder / "archive.db", "");
  // The sweep removes the empty snapshot-named files and the ".part" leftover, but keeps empty
  // files whose names are not snapshot names.
  sweep_unfinished_snapshots(folder);
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{first, second, third, "notes.txt", "archive.db"}));
}

// A name counts only with the lowercase prefix, exactly eight digits, a dash, exactly six digits
// and a lowercase ".db" suffix, with nothing before or after; the digits are not checked as a real
// date, so all zeros pass.
TEST(SnapshotName, OnlyTheNamesSnapshotsAreGiven) {
  struct Case {
    const char* name;
    bool snapshot;
  };
  const Case cases[] = {
      {"kestrova-20240305-235958.db", true},
      {"kestrova-00000000-000000.db", true},
      {"kestrova-20240305-235958.DB", false},
      {"Kestrova-20240305-235958.db", false},
      {"kestrova-20240305235958.db", false},
      {"kestrova-20240305-2359588.db", false},
      {"kestrova-2024030-235958.db", false},
      {"kestrova-20240305-23595x.db", false},
      {"x-kestrova-20240305-235958.db", false},
      {"kestrova-20240305-235958.db-wal", false},
      {"archive.db", false},
      {".db", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_snapshot_name(c.name), c.snapshot);
  }
  EXPECT_EQ(snapshot_name(kTaken), "kestrova-20240305-235958.db");
  // A date centuries ahead still formats as eight date digits and six time digits.
  EXPECT_EQ(snapshot_name(sys_days{2300y / March / 29} + 1s), "kestrova-23000329-000001.db");
  EXPECT_TRUE(is_snapshot_name(snapshot_name(kTaken)));
}

}  // namespace
}  // namespace kestrova::services
