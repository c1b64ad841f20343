#pragma once
// The storage tree as a backup copies it: folders (empty ones too) and
// regular files, each file hashed as it is copied; ".vectors" folders (the
// sidecar's index, rebuilt on demand), symbolic links and every other kind of
// entry are left out at any depth, and links are never followed below the
// top folder.
#include <filesystem>
#include <string>
#include <vector>

#include "services/backup_manifest.h"

namespace kestrova::services {

// Copies the contents of `source` into the existing, empty folder
// `destination`, keeping each file's permission bits; every copy, every
// folder made and `destination` itself are flushed to disk before it returns, and appends one entry
// per copied file with the path `prefix` + "/" + its path below `source`
// (names that are not UTF-8 are written with U+FFFD). Folders are made while
// the tree is walked, then a few files are copied at once. Throws IoError at
// the first failure; what was copied before it stays.
void copy_dir_recursive(const std::filesystem::path& source,
                        const std::filesystem::path& destination, const std::string& prefix,
                        std::vector<ManifestEntry>& copied);

}  // namespace kestrova::services
