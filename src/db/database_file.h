#pragma once
// The library database as a whole file: whether its bytes are encrypted, and
// a consistent copy of it made by the engine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::db {

inline constexpr std::string_view kPlainDatabaseHeader{"SQLite format 3\0", 16};

// The file's first 16 bytes, or nothing when it cannot be opened or is
// shorter. Read through the engine's own file layer: closing a descriptor of
// the file any other way would drop every lock this process holds on it, and
// another process would then take an open library for unused and delete the
// log that holds its latest commits.
std::optional<std::string> read_database_header(const std::filesystem::path& path);

// True unless the file's first 16 bytes are the plain SQLite header ("SQLite
// format 3" and a NUL); an encrypted file starts with random bytes instead.
// False when the file cannot be opened or holds fewer than 16 bytes.
bool is_db_file_encrypted(const std::filesystem::path& path);

// Writes a compacted copy of the open database to `target` with "VACUUM
// INTO"; the copy of a keyed database is encrypted with the same key. The
// engine refuses a target that exists and is not empty. Throws DbError; the
// caller holds the connection's lock.
void vacuum_into(const Db& db, const std::filesystem::path& target);

}  // namespace kestrova::db
