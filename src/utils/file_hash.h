#pragma once
#include <filesystem>
#include <string>

namespace kestrova {

// SHA-256 of the whole file as 64 lower-case hexadecimal characters, read
// through one 64 KiB buffer. Throws IoError with the system's message when
// the open or a read fails (a folder fails at its first read).
std::string hash_file_sha256(const std::filesystem::path& path);

}  // namespace kestrova
