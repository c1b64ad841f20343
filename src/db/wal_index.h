#pragma once
// Where the engine keeps the index of a database's write-ahead log. Shared,
// it is the "-shm" file beside the database, which the engine maps into
// memory: every connection, of any process, reads and writes through it.
// Private, it is this connection's own memory, and the connection holds the
// database exclusively for as long as it is open.
#include <filesystem>

#include "db/sqlite.h"

namespace kestrova::db {

enum class WalIndex { kShared, kPrivate };

// kPrivate when the disk that holds `database` has no room for the shared
// index its log needs, with some headroom: the engine extends the mapped file
// sparsely, and a page that a full disk cannot give it kills the process with
// SIGBUS instead of failing a statement. kShared otherwise, and for paths that
// are not files (":memory:", URIs) or whose disk cannot be measured.
WalIndex wal_index_for(const std::filesystem::path& database);

// Whether `db` keeps its log's index in its own memory (kPrivate above), so
// that no other connection can open the same database while it is open;
// false for a closed connection. Throws DbError.
bool keeps_private_wal_index(const Db& db);

}  // namespace kestrova::db
