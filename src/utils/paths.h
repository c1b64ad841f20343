#pragma once
#include <filesystem>
#include <string_view>

namespace kestrova {

// The file-system path of a stored relative path ("folder/name") under the
// storage root. Pure: no normalisation, no check that anything exists; a
// relative path that begins with "/" replaces the root.
std::filesystem::path join_storage_path(std::string_view storage_root, std::string_view relative_path);

}  // namespace kestrova
