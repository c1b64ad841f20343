#pragma once
// The storage root and the settings table as the page reads and writes them.
// Database work holds the connection's lock; a poisoned lock fails with its
// own text, a database failure with the engine's message.
#include <string>

#include "db/connection.h"
#include "utils/json_columns.h"

namespace kestrova::commands {

// Makes sure `path` is a folder: when it has no status it is created with its
// missing parents (mode 0777 less the umask); an existing folder is left as it
// is. Fails with "Cannot create directory: <error>" or "Path is not a directory",
// and before creating anything with "Storage root must be an absolute path" or
// "Storage root must not contain a NUL character".
void ensure_storage_dir(const std::string& path);

// The stored storage root; "" when none is stored or it cannot be read.
std::string get_storage_root(db::DbConnection& db);

// Checks (and creates) the folder before taking the lock, then stores `path`
// exactly as sent. Stores nothing when the check fails.
void set_storage_root(const std::string& path, db::DbConnection& db);

// The checks of `ensure_storage_dir` without creating anything: a path with
// nothing there, or the stored root showing nothing while the library lists
// stored files (a drive's mount point without its drive), fails with "The
// storage folder <path> is not available: is its drive connected?". Answers true.
bool validate_storage_root(const std::string& path, db::DbConnection& db);

// One string member per setting whose key and value read as text. Rows that
// cannot be read are left out; a failure while reading ends the object early.
Json get_settings(db::DbConnection& db);

// Stores any text under any key without a NUL character; `storage_root` this
// way skips the folder check.
void update_setting(const std::string& key, const std::string& value, db::DbConnection& db);

}  // namespace kestrova::commands
