#pragma once
// The hidden partial copies an import writes (".<uuid>.part", beside the file
// it becomes) that outlived their import without a record of them: a drive
// pulled mid-copy fails their removal while the record is forgotten, and
// older versions kept no record. They can be hundreds of megabytes each.
#include <cstddef>
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

// Removes every regular file named exactly as an import names its hidden
// copy ("." + a version-4 UUID in lower case + ".part") directly in the
// folder of the Inbox or of an archive of the library under the present
// `storage_root`; nothing else, and no link. Only for start-up, before any
// import can be writing one. Answers how many went; never throws.
std::size_t sweep_left_partial_copies(const Db& db, const std::string& storage_root);

}  // namespace kestrova::db
