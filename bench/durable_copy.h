#pragma once
// The import's durable references: what any program must do at least to
// bring a file into a folder so that it survives a power cut, and to also
// record it in a database that survives one, measured on the same files in the
// same run as the import.
#include <filesystem>
#include <vector>

namespace kestrova::bench {

// Wall seconds of reading, SHA-256 hashing and writing each of `files` to a
// new file in `target` (made when missing), then flushing that file and the
// folder, one file after the other. Throws std::runtime_error on a failure.
double durable_copy_seconds(const std::filesystem::path& target,
                            const std::vector<std::filesystem::path>& files);

// The same, and after each file one row (its name and SHA-256) inserted into
// the SQLite database `database` (made when missing) and committed on its own,
// opened as the library opens its own: write-ahead log, full sync. Three
// flushes a file, as a durable import makes: the file, its folder, the commit.
double durable_copy_and_commit_seconds(const std::filesystem::path& target,
                                       const std::filesystem::path& database,
                                       const std::vector<std::filesystem::path>& files);

}  // namespace kestrova::bench
