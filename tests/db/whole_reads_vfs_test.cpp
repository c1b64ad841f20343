// Reads that a network share answers short, under the library's connections:
// within the file a real I/O error, past its end the engine's normal case.
#include "db/whole_reads_vfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "db/connection.h"
#include "support/failing_drive.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

using kestrova::testing::FailingDrive;
using kestrova::testing::TempDir;

// Longer than a page holds: its last bytes lie on a page of their own.
const std::string kLongBody(6000, 'v');

std::string long_body(const Db& db) {
  return query_one(db, "SELECT body FROM notes WHERE id = 1",
                   [](const Statement& st) { return std::string(st.blob(0)); });
}

// A library file holding the long body, every page in the file itself.
void write_long_body(const std::string& path) {
  Db writer = open_db(path, std::nullopt);
  writer.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body BLOB)");
  Statement(writer, "INSERT INTO notes (id, body) VALUES (1, ?1)")
      .bind_blob(1, kLongBody.data(), kLongBody.size())
      .step();
  writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// The connection already holds the pages that lead to the row, so the share's
// short answer meets only the page with the body's last bytes, which the
// engine would take as zeros, and keep.
TEST(WholeReadsVfs, AShortReadWithinTheFileFailsTheStatementAndLeavesNoZerosCached) {
  FailingDrive drive;
  TempDir dir;
  const std::string path = (dir / "kestrova.db").string();
  write_long_body(path);
  const Db reader = open_db(path, std::nullopt);
  EXPECT_EQ(
      query_one(reader, "SELECT id FROM notes", [](const Statement& st) { return st.int64(0); }),
      1);

  drive.fail(FailingDrive::Reads::kShort);
  try {
    const std::string body = long_body(reader);
    ADD_FAILURE() << "read " << body.size() << " bytes, "
                  << std::count(body.begin(), body.end(), '\0') << " of them zeros";
  } catch (const DbError& e) {
    EXPECT_EQ(e.extended_code, SQLITE_IOERR_READ);
    EXPECT_STREQ(e.what(), "disk I/O error");
  }

  drive.answer();
  EXPECT_EQ(long_body(reader), kLongBody);
}

// Asked of the library's file directly, as the engine asks it.
TEST(WholeReadsVfs, OnlyAShortReadWithinTheFileIsAnError) {
  struct Case {
    std::string_view name;
    bool drive_short;
    sqlite3_int64 from_end;  // where the read starts, counted back from the file's end
    int want;
  };
  constexpr int kAmount = 4096;
  const Case cases[] = {
      {"the drive answers short within the file", true, kAmount, SQLITE_IOERR_READ},
      {"the drive answers short past the end", true, 0, SQLITE_IOERR_SHORT_READ},
      {"the drive answers in full, the read runs over the end", false, 100,
       SQLITE_IOERR_SHORT_READ},
      {"the drive answers in full within the file", false, kAmount, SQLITE_OK},
  };
  FailingDrive drive;
  TempDir dir;
  const std::string path = (dir / "kestrova.db").string();
  write_long_body(path);
  const Db db = open_db(path, std::nullopt);
  sqlite3_file* file = nullptr;
  ASSERT_EQ(sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
  sqlite3_int64 size = 0;
  ASSERT_EQ(file->pMethods->xFileSize(file, &size), SQLITE_OK);
  ASSERT_GT(size, kAmount);
  std::string buffer(kAmount, '\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drive_short) drive.fail(FailingDrive::Reads::kShort);
    EXPECT_EQ(file->pMethods->xRead(file, buffer.data(), kAmount, size - c.from_end), c.want);
    drive.answer();
  }
}

}  // namespace
}  // namespace kestrova::db
