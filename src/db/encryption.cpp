/*
 * Export works on the open connection. It empties the log, unmaps the files, attaches the target
 * with the key and copies everything with sqlcipher_export, then cleans up the attachment and the
 * partial file on failure. finish_encrypted_copy then opens that copy on a connection of its own
 * to mark it and take it out of WAL. key_opens_database and open_db_if_key_fits both test a key by
 * reading the settings table, because setting a key reads nothing from the file.
 */
#include "db/encryption.h"

#include "db/connection.h"
#include "db/database_file.h"

namespace kestrova::db {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;

void discard_rows(Statement& st) {
  // sqlcipher_export does its work as the statement steps; the rows it gives are not used.
  while (st.step()) {
  }
}

void remove_partial_copy(const fs::path& target) {
  std::error_code ignored;
  fs::remove(target, ignored);
  // A rollback journal left beside the copy is removed too; a file that does not exist is ignored
  // through the error code.
  fs::remove(fs::path(target).concat("-journal"), ignored);
}

}  // namespace

void export_encrypted_copy(Db& db, const fs::path& target, const std::string& key) {
  // The plain file is closed and its log removed before the copy takes its
  // name, so the log must hold nothing by then.
  const bool log_still_held = query_one(db, "PRAGMA wal_checkpoint(TRUNCATE)",
                                        [](const Statement& st) { return st.int64(0) != 0; });
  if (log_still_held)
    throw DbError(SQLITE_BUSY,
                  "the library's log cannot be emptied while another program reads it");
  // Created before ATTACH so that the attached file is not mapped and its header is not
  // zero-filled, which would give the copy a zero salt; it maps again when the function leaves, on
  // either path.
  const UnmappedWhileCopying unmapped(db);
  try {
    // The path and the key are both bound, so a quote in either is plain text.
    Statement(db, "ATTACH DATABASE ?1 AS enc KEY ?2").bind_all(target.string(), key).run();
    Statement copy(db, "SELECT sqlcipher_export('enc')");
    discard_rows(copy);
    db.exec("DETACH DATABASE enc");
  } catch (const DbError&) {
    try {
      // Detaching on the error path keeps the schema name enc free, so a later export can attach
      // under it again.
      db.exec("DETACH DATABASE enc");
    } catch (const DbError&) {
      // Never attached, or already detached.
    }
    remove_partial_copy(target);
    throw;
  }
}

void finish_encrypted_copy(const fs::path& target, const std::string& key) {
  Db copy = Db::open(target.string());
  // Setting the key reads nothing, so the INSERT below is the first statement that proves the key.
  if (sqlite3_key(copy.handle(), key.data(), static_cast<int>(key.size())) != SQLITE_OK)
    copy.throw_last_error();
  copy.exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('db_encrypted', 'true')");
  query_one(copy, "PRAGMA journal_mode = DELETE", [](const Statement& st) { return st.text(0); });
}

bool key_opens_database(const fs::path& path, const std::string& key) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  Db db(handle);
  // An empty key answers false before any key is set, because without a key the count below would
  // succeed on a plain file.
  if (rc != SQLITE_OK || key.empty()) return false;
  if (sqlite3_key(db.handle(), key.data(), static_cast<int>(key.size())) != SQLITE_OK) return false;
  try {
    // Reading settings is the first real read of the file. A wrong key fails here, and so does a
    // file without a settings table; either error becomes false.
    query_one(db, "SELECT count(*) FROM settings", [](const Statement& st) { return st.int64(0); });
  } catch (const DbError&) {
    return false;
  }
  return true;
}

std::optional<Db> open_db_if_key_fits(const std::string& path, const std::string& key) {
  Db db = Db::open(path);
  if (sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs) != SQLITE_OK) db.throw_last_error();
  if (!key.empty() &&
      sqlite3_key(db.handle(), key.data(), static_cast<int>(key.size())) != SQLITE_OK)
    db.throw_last_error();
  // Stored before the first read, because the engine keeps the key text only while the connection
  // has read nothing.
  if (!key.empty()) keep_key_for_copies(db);
  try {
    query_one(db, "SELECT count(*) FROM settings", [](const Statement& st) { return st.int64(0); });
  } catch (const DbError&) {
    return std::nullopt;
  }
  // WAL mode and foreign keys are set only after the key is proved, so a key that does not fit
  // never changes the file's journal mode.
  query_one(db, "PRAGMA journal_mode = wal", [](const Statement& st) { return st.text(0); });
  db.exec("PRAGMA foreign_keys = 1");
  return db;
}

}  // namespace kestrova::db
