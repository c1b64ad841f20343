#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "utils/errors.h"

namespace kestrova {

// The exclusive create found an entry already there; nothing was written.
struct DestinationExists : IoError {
  DestinationExists() : IoError(std::make_error_code(std::errc::file_exists)) {}
};

struct CopiedFile {
  int64_t size_bytes = 0;
  std::string sha256;  // of the bytes written, 64 lower-case hexadecimal characters
};

// Opens `source`, creates the missing folders above `destination`, then
// creates `destination` exclusively (any existing entry, a link included, is
// left alone and fails with DestinationExists) and copies into it, hashing the bytes as they
// are written, in one pass; the file is flushed to disk. Throws IoError; a
// destination this call created is removed again on failure.
CopiedFile copy_to_new_file(const std::filesystem::path& source,
                            const std::filesystem::path& destination);

}  // namespace kestrova
