#pragma once
// The name a file kept. A drive may store a name otherwise than it was given
// (a FAT drive drops a trailing dot) and still find the file by the name
// given, so only the folder's listing tells which name the file has.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/hashed_copy.h"

namespace kestrova {

// The name of the entry of `folder` that is the file `identity`, just given
// the name `name`: `name` itself when the folder lists it so, else the name
// the drive made of it; none when no entry is that file. Throws IoError when
// the folder cannot be listed.
std::optional<std::string> kept_name(const std::filesystem::path& folder, const std::string& name,
                                     const FileIdentity& identity);

// The path of the file `identity` just placed at `placed`: `placed` itself,
// or the entry of the same folder that the drive made of it. Throws IoError
// when the folder cannot be listed or no entry is that file.
std::filesystem::path kept_path(const std::filesystem::path& placed, const FileIdentity& identity);

// Those of `names` that `folder` does not list byte for byte, in their order.
// Throws IoError when the folder cannot be listed.
std::vector<std::string> names_not_listed(const std::filesystem::path& folder,
                                          const std::vector<std::string>& names);

}  // namespace kestrova
