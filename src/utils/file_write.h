#pragma once
#include <filesystem>
#include <string_view>

namespace kestrova {

// Writes the whole file, creating or truncating it. Throws IoError.
void write_file_owned(const std::filesystem::path& path, std::string_view text);

// The same, flushed to disk before it returns. Throws IoError.
void write_file_durably(const std::filesystem::path& path, std::string_view text);

// Copies `source` to a private temporary file beside `target`, flushes it and
// renames it over `target`: readers see the old file or the whole new one.
// Throws IoError; the temporary file is gone on failure.
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kestrova
