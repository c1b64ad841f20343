#pragma once
// "meta.json" of a backup folder: the settings and the number of templates at
// the moment the database was copied.
#include <string>

#include "db/sqlite.h"

namespace kestrova::services {

// {"settings": {key: value, ...}, "templateCount": n}, pretty-printed with two
// spaces and no final newline; settings in ascending byte order of keys.
// Rows whose key or value is not UTF-8 text are left out, a failed count is 0,
// and settings that cannot be read at all give "{}". The caller holds the lock.
std::string backup_meta_text(const db::Db& db);

}  // namespace kestrova::services
