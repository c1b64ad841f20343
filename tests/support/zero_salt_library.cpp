/*
 * Builds an encrypted library fixture. A plain database is filled at a sibling ".plain" path, then
 * exported through an attached encrypted database into `path`. The plain files are deleted
 * afterwards, and the new file's first sixteen bytes are checked against kZeroSalt.
 */
#include "support/zero_salt_library.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/schema.h"
#include "support/temp_dir.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

void make_zero_salt_library(const fs::path& path, const std::string& key,
                            std::string_view rows_sql) {
  const fs::path plain = fs::path(path).concat(".plain");
  {
    db::Db conn = db::open_db(plain.string(), std::nullopt);
    db::run_migrations(conn);
    conn.exec(std::string(rows_sql));
    conn.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('db_encrypted', 'true')");
    // The mapping is turned on before the ATTACH so that the attached copy shares it, which is the
    // condition the header gives for the salt coming out zero.
    conn.exec("PRAGMA mmap_size = 1073741824");
    db::Statement(conn, "ATTACH DATABASE ?1 AS enc KEY ?2").bind_all(path.string(), key).run();
    db::Statement copy(conn, "SELECT sqlcipher_export('enc')");
    // sqlcipher_export runs as a query, so it is stepped until it reports no more rows to make the
    // export run to the end.
    while (copy.step()) {
    }
    conn.exec("DETACH DATABASE enc");
  }
  // Removes the plain file and any WAL or shared-memory file beside it. This runs only after the
  // scope above has closed the connection.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(plain).concat(suffix));
  ASSERT_EQ(salt_of(path), kZeroSalt) << "the fixture no longer makes a zero salt";
}

// substr(0, 16) of a shorter file returns the whole file, which then compares unequal to the
// sixteen-byte kZeroSalt.
std::string salt_of(const fs::path& path) { return read_file(path).substr(0, 16); }

}  // namespace kestrova::testing
