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

// Whether the file begins with sixteen zero bytes: an encrypted library whose
// key-derivation salt is zero, as earlier versions wrote every one.
bool has_zero_salt(const std::filesystem::path& path);

// Keeps the connection's files out of memory while it lives. A database
// attached to a mapped connection is mapped too, and the engine then fills a
// new file with zeros before it writes the header, so an encrypted copy would
// take sixteen zero bytes for its salt.
class UnmappedWhileCopying {
 public:
  explicit UnmappedWhileCopying(const Db& db);
  ~UnmappedWhileCopying();  // maps again as before; a failure leaves it unmapped
  UnmappedWhileCopying(const UnmappedWhileCopying&) = delete;
  UnmappedWhileCopying& operator=(const UnmappedWhileCopying&) = delete;

 private:
  const Db& db_;
  const int64_t mapped_bytes_;
};

// Writes a compacted copy of the open database to `target` with "VACUUM
// INTO"; the copy of a keyed database is encrypted with the same key under a
// salt of its own (the connection kept its key with `keep_key_for_copies`). The
// engine refuses a target that exists and is not empty. Throws DbError; the
// caller holds the connection's lock.
void vacuum_into(const Db& db, const std::filesystem::path& target);

}  // namespace kestrova::db
