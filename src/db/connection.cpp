#include "db/connection.h"

#include <openssl/crypto.h>

#include "db/page_map.h"
#include "db/wal_index.h"

namespace kestrova::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The engine only sees text up to the first NUL, so such a path would open a
// different file than the caller named.
void refuse_path_with_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw DbError(SQLITE_MISUSE, "database path contains a NUL byte");
}

// Overwrites a text that held a secret before its memory is given back.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { OPENSSL_cleanse(text_.data(), text_.size()); }

 private:
  std::string& text_;
};

// An absent or empty key leaves the file plain; the engine refuses an empty
// key pragma, so none is issued then. A NUL would cut the statement short and
// put the start of the key in the engine's syntax error, so it is refused.
void apply_key(Db& db, const std::optional<std::string>& key) {
  if (!key || key->empty()) return;
  if (key->find('\0') != std::string::npos)
    throw DbError(SQLITE_MISUSE, "database key contains a NUL byte");
  std::string sql;
  sql.reserve(sizeof("PRAGMA key = ''") + key->size() * 2);  // no reallocation: no stray copy
  WipeOnExit wipe(sql);
  sql += "PRAGMA key = '";
  for (const char c : *key) {
    sql += c;
    if (c == '\'') sql += '\'';
  }
  sql += '\'';
  db.exec(sql);
  keep_key_for_copies(db);
}

// First read of the file header: a wrong or missing key fails here with
// SQLITE_NOTADB. The mode answered ("wal", or "memory" for ":memory:") is
// not checked.
void enable_write_ahead_log(const Db& db) {
  query_one(db, "PRAGMA journal_mode = wal", [](const Statement& st) { return st.text(0); });
}

}  // namespace

Db open_db(const std::string& path, const std::optional<std::string>& key) {
  refuse_path_with_nul(path);
  Db db = Db::open(path);
  if (sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs) != SQLITE_OK) db.throw_last_error();
  apply_key(db, key);
  // On a disk too full for the log's shared index, the connection keeps it in
  // its own memory and holds the file alone. Only before the log is first
  // touched: afterwards the engine keeps the index where it is.
  if (wal_index_for(path) == WalIndex::kPrivate) db.exec("PRAGMA locking_mode = EXCLUSIVE");
  enable_write_ahead_log(db);
  db.exec("PRAGMA foreign_keys = 1");
  // The engine's default of 2 MiB made every list of a large library read its
  // pages again from the system; the cache only grows as pages are read.
  db.exec("PRAGMA cache_size = -65536");
  // A large library's lists read more pages than the cache holds.
  if (maps_library_at(path, key && !key->empty())) db.exec("PRAGMA mmap_size = 1073741824");
  return db;
}

void keep_key_for_copies(const Db& db) { db.exec("PRAGMA cipher_store_pass = 1"); }

}  // namespace kestrova::db
