#pragma once
// A disk that fills while the program is away from it.
#include <cstddef>
#include <filesystem>

namespace kestrova::testing {

// Writes the file "filler" under `folder` until its file system takes no
// more, then gives the last `spare` bytes of it back. Answers the file's
// path; removing it frees the disk again. Throws std::runtime_error.
std::filesystem::path fill_disk(const std::filesystem::path& folder, std::size_t spare = 0);

}  // namespace kestrova::testing
