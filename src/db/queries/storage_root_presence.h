#pragma once
// Whether the storage root's drive is there, as the library sees it: a root
// whose folder is gone, or that shows nothing where the library expects its
// stored files (the empty mount point of a drive that is not mounted), is away.
// Writing there would land on the disk beneath and hide under the drive once
// it is back; reading there would take every file for gone.
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::db {

// Whether the library expects its stored files in the folder `root`: it is
// the folder of the `storage_root` setting (however written, a link to it
// too) and a document row names a stored file, trashed ones included (their
// files stay until purged). A library that cannot be read expects none.
bool stored_files_expected_in(const Db& db, std::string_view root);

// `kestrova::storage_root_is_away` for this library.
bool storage_root_is_away(const Db& db, std::string_view storage_root);

// Throws StorageRootMissing when the root is away for this library.
void refuse_away_storage_root(const Db& db, std::string_view storage_root);

// Throws StorageRootRefused for an unset or relative root, then
// StorageRootMissing when it is away for this library.
void require_present_storage_root(const Db& db, std::string_view storage_root,
                                  std::string_view action);

}  // namespace kestrova::db
