#pragma once
// The storage root as every command but the choice of it sees it: a folder
// that must already be there, and that paths built from stored relative paths
// never leave. A root whose drive is not mounted is never made again, or the
// next import would land on the disk beneath and hide under the drive once it
// is back; a link inside the root is never followed out of it.
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/paths.h"

namespace kestrova {

// The storage root is a usable path but no folder is there: "The storage
// folder {root} is not available: is its drive connected?"
struct StorageRootMissing : StorageRootRefused {
  explicit StorageRootMissing(std::string_view storage_root);
};

// A stored relative path that climbs out of the root, or that reaches outside
// it through a link.
struct LeavesStorageRoot : Error {
  explicit LeavesStorageRoot(std::string_view relative_path);
};

// True when `storage_root` names an existing folder (a link to one counts).
bool storage_root_is_present(std::string_view storage_root);

// True when the folder holds no entry but hidden ones (names that begin with
// "."), or cannot be read: every stored file lies in a folder of an archive
// or of the Inbox, whose names never begin with ".".
bool storage_folder_shows_nothing(std::string_view storage_root);

// True when the root is a usable path but its folder is not there, as when its
// drive is not mounted; and, for a library that lists stored files
// (`files_listed`), when the folder shows nothing: the empty mount point of a
// drive that is not mounted. An unset or unusable root is not away: there are
// no files to wait for.
bool storage_root_is_away(std::string_view storage_root, bool files_listed);

// Throws StorageRootMissing when the root is away (see above). Work that would
// take every file for gone, or write on the disk beneath the drive, waits
// instead until the drive is back.
void refuse_away_storage_root(std::string_view storage_root, bool files_listed);

// Throws what `require_storage_root` throws, then StorageRootMissing when the
// root is away (see above). Never creates anything.
void require_present_storage_root(std::string_view storage_root, std::string_view action,
                                  bool files_listed);

// The path of `relative_path` under the root, when it stays inside: no
// absolute path, no "..", and no link on its existing part whose target lies
// outside the root (links that stay inside are allowed). Throws
// LeavesStorageRoot otherwise. What does not exist yet is judged as written.
std::filesystem::path path_in_storage_root(std::string_view storage_root,
                                           std::string_view relative_path);

// For a whole path handed over to be read: throws LeavesStorageRoot when it is
// written under the storage root but a link on its way leads out of it. A
// path written anywhere else, or any path with an unusable root, passes.
void refuse_link_out_of_storage_root(std::string_view storage_root,
                                     const std::filesystem::path& path);

}  // namespace kestrova
