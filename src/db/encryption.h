#pragma once
// The two engine-level steps of database encryption: copying an open library
// into a new encrypted file, and opening an encrypted file only when the key
// really fits. Keys are bound or handed to the engine directly, never put in
// SQL text.
#include <filesystem>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

// Empties the log of `db` into its file (failing with SQLITE_BUSY when another
// program's reader holds it), then writes its schema and every row into a new
// file `target` encrypted with `key`. On failure the partial file (and its
// journal) is removed, `db` is left as it was, and the engine's DbError is
// thrown. The caller holds the connection's lock and has removed `target`.
void export_encrypted_copy(Db& db, const std::filesystem::path& target, const std::string& key);

// Opens the exported copy `target` with `key`, which proves that the key opens
// it, records in it that the library is encrypted, and leaves it in
// rollback-journal mode with no log or journal beside it: the file alone is
// the whole library, ready to take the library's name. Throws DbError (the
// engine's "file is not a database" when the key does not open it).
void finish_encrypted_copy(const std::filesystem::path& target, const std::string& key);

// Whether `key` opens the database at `path`, read only; false for a plain
// file, a wrong key, a missing file or anything that is not a library.
bool key_opens_database(const std::filesystem::path& path, const std::string& key);

// Opens `path` like `open_db`, but proves the key on the settings table before
// anything can be written; an empty key opens the file plain. Answers none when
// the key does not open the file (wrong key, plain file given a key, no
// library at all); throws DbError for other failures.
std::optional<Db> open_db_if_key_fits(const std::string& path, const std::string& key);

}  // namespace kestrova::db
