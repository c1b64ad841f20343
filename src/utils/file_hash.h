#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrova {

// SHA-256 of the whole file as 64 lower-case hexadecimal characters, read
// through one 64 KiB buffer. Throws IoError with the system's message when
// the open or a read fails (a folder fails at its first read).
std::string hash_file_sha256(const std::filesystem::path& path);

// Whether the file at `path` holds exactly the bytes of that size and SHA-256:
// what tells a file apart from another one under its name where inode numbers
// do not (a FUSE drive gives them per path). False when it cannot be read.
bool file_holds_bytes(const std::filesystem::path& path, int64_t size_bytes,
                      const std::string& sha256);

}  // namespace kestrova
