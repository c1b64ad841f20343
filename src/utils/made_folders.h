#pragma once
// New entries made durable: the folders made on the way to a new entry, and
// the flushes that carry the entry's name (and those folders' names) to disk,
// so that after a power cut a name is either there whole or not at all.
#include <filesystem>
#include <vector>

namespace kestrova {

// Makes `folder` and its missing ancestors (0777 less the umask); answers
// those this call made, outermost first. Throws IoError after removing what
// it made, and IoError "Not a directory" when `folder` is a file.
std::vector<std::filesystem::path> make_missing_folders(const std::filesystem::path& folder);

// Flushes the entries of `folder`, then the entry of each of `made` in the
// folder above it. Throws IoError.
void flush_folder_entries(const std::filesystem::path& folder,
                          const std::vector<std::filesystem::path>& made = {});

}  // namespace kestrova
