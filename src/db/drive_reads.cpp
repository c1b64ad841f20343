#include "db/drive_reads.h"

#include <algorithm>
#include <vector>

namespace kestrova::db {

namespace {

constexpr sqlite3_int64 kFirstPageBytes = 65536;  // the largest page the engine writes
constexpr sqlite3_int64 kChunkBytes = 1 << 20;

// The file behind `schema` that `op` names (the database, or its journal or
// log), or none when it is not open.
sqlite3_file* file_of(const Db& db, const std::string& schema, int op) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.handle(), schema.c_str(), op, &file) != SQLITE_OK) return nullptr;
  if (!file || !file->pMethods) return nullptr;
  return file;
}

std::optional<std::string> failure_reading(sqlite3_file* file, ReadExtent extent) {
  sqlite3_int64 size = 0;
  if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
    return sqlite3_errstr(rc);
  const sqlite3_int64 end = extent == ReadExtent::kWhole ? size : std::min(size, kFirstPageBytes);
  std::vector<char> buffer(static_cast<std::size_t>(std::min(end, kChunkBytes)));
  for (sqlite3_int64 at = 0; at < end;) {
    const int amount = static_cast<int>(std::min(end - at, kChunkBytes));
    // A short read answers SQLITE_IOERR_SHORT_READ: within the file's size, a failure.
    if (const int rc = file->pMethods->xRead(file, buffer.data(), amount, at); rc != SQLITE_OK)
      return sqlite3_errstr(rc);
    at += amount;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> drive_failure(const Db& db, const std::string& schema,
                                         ReadExtent extent) {
  for (const int op : {SQLITE_FCNTL_FILE_POINTER, SQLITE_FCNTL_JOURNAL_POINTER}) {
    sqlite3_file* file = file_of(db, schema, op);
    if (!file) continue;
    if (auto failure = failure_reading(file, extent)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> drive_failure_at(const std::string& path) {
  const Db db = Db::open(path);  // opens the file, reads nothing
  return drive_failure(db, "main", ReadExtent::kFirstPage);
}

}  // namespace kestrova::db
