#pragma once
// Whether the drive under a database answers, asked below the engine: the
// engine takes a read that comes back short as zeros, so a network share
// that answers too few bytes for a moment makes a whole library look
// damaged. Its files are read here through the connection's own VFS, and
// anything but a full answer counts as the drive's failure.
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

enum class ReadExtent {
  kFirstPage,  // enough to tell a drive that answers from one that does not
  kWhole,      // every byte: nothing the engine read can have come from a failure
};

// The drive's answer ("disk I/O error") when a read of the database file of
// `schema` or of its write-ahead log fails or comes back short of the size
// the drive gives the file; none when every read answers in full, and for a
// database held in memory. The caller holds the connection, with no
// statement running on it.
std::optional<std::string> drive_failure(const Db& db, const std::string& schema,
                                         ReadExtent extent);

// The same for the database file at `path` that no connection has open yet,
// first page only: a drive that answers its header with zeros makes the
// engine take the file for no database, or an encrypted one.
std::optional<std::string> drive_failure_at(const std::string& path);

}  // namespace kestrova::db
