#pragma once
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "utils/poisonable.h"

namespace kestrova::db {

// The one shared connection of the running program, behind its own lock.
using DbConnection = Poisonable<Db>;

// Opens the library database at `path` (or ":memory:") with the key pragma
// (empty key: plain file), write-ahead logging, enforced foreign keys and a
// 5000 ms busy time-out. On a disk too full for the log's shared index the
// connection keeps that index in its own memory and holds the file alone
// (db/wal_index.h). Throws DbError; an encrypted file opened without its key
// or with a wrong one fails with SQLITE_NOTADB (26) at the journal step.
Db open_db(const std::string& path, const std::optional<std::string>& key);

// Asks the engine to keep the key text of a keyed connection that has read
// nothing yet. Without it a copy the connection writes ("VACUUM INTO", a
// database attached without a key) takes this file's salt along with its key.
void keep_key_for_copies(const Db& db);

}  // namespace kestrova::db
