#pragma once
// The import's durable reference: what any program must do at least to
// bring a file into a folder so that it survives a power cut, measured on the
// same files in the same run as the import.
#include <filesystem>
#include <vector>

namespace kestrova::bench {

// Wall seconds of reading, SHA-256 hashing and writing each of `files` to a
// new file in `target` (made when missing), then flushing that file and the
// folder, one file after the other. Throws std::runtime_error on a failure.
double durable_copy_seconds(const std::filesystem::path& target,
                            const std::vector<std::filesystem::path>& files);

}  // namespace kestrova::bench
