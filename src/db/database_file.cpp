#include "db/database_file.h"

namespace kestrova::db {

std::optional<std::string> read_database_header(const std::filesystem::path& path) {
  // A connection reads nothing before its first statement, so a keyed file
  // opens too; its descriptor is only parked, not closed, while locks are held.
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const Db connection(handle);
  if (rc != SQLITE_OK) return std::nullopt;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !file || !file->pMethods)
    return std::nullopt;
  std::string header(kPlainDatabaseHeader.size(), '\0');
  if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK)
    return std::nullopt;
  return header;
}

bool is_db_file_encrypted(const std::filesystem::path& path) {
  const auto header = read_database_header(path);
  return header && *header != kPlainDatabaseHeader;
}

bool has_zero_salt(const std::filesystem::path& path) {
  const auto header = read_database_header(path);
  return header && *header == std::string(kPlainDatabaseHeader.size(), '\0');
}

namespace {

int64_t mapped_bytes(const Db& db) {
  return query_one(db, "PRAGMA mmap_size", [](const Statement& st) { return st.int64(0); });
}

}  // namespace

UnmappedWhileCopying::UnmappedWhileCopying(const Db& db)
    : db_(db), mapped_bytes_(mapped_bytes(db)) {
  db_.exec("PRAGMA mmap_size = 0");
}

UnmappedWhileCopying::~UnmappedWhileCopying() {
  try {
    db_.exec("PRAGMA mmap_size = " + std::to_string(mapped_bytes_));
  } catch (const DbError&) {
    // Reads are slower unmapped, not wrong.
  }
}

void vacuum_into(const Db& db, const std::filesystem::path& target) {
  const UnmappedWhileCopying unmapped(db);
  // Bound, not pasted into the SQL: a quote in the path is just a character.
  Statement(db, "VACUUM INTO ?1").bind_all(target.string()).run();
}

}  // namespace kestrova::db
