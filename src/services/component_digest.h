#pragma once
// Measuring a shipped component: its SHA-256, size and number of files, read
// afresh from disk on every call.
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrova::services {

struct Measurement {
  std::string sha256;  // 64 lower-case hexadecimal characters
  uint64_t size_bytes = 0;
  uint64_t file_count = 0;
};

// The file's digest and size, read through one 1 MiB buffer; a count of 1.
// Throws IoError with the system's message when the open or a read fails.
Measurement measure_file(const std::filesystem::path& path);

// A folder as a whole: its files (links followed, loops back into a folder
// being walked skipped) sorted by relative path, each contributing the line
// "{path}\t{size}\t{sha256}\n" to one digest. Throws IoError as above.
Measurement measure_folder(const std::filesystem::path& root);

}  // namespace kestrova::services
