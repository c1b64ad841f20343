#pragma once
#include <filesystem>
#include <string_view>

namespace kestrova {

// Writes the whole file, creating or truncating it. Throws IoError.
void write_file_owned(const std::filesystem::path& path, std::string_view text);

// The same, flushed to disk before it returns. Throws IoError.
void write_file_durably(const std::filesystem::path& path, std::string_view text);

// Copies `source` to a private temporary file beside `target`, flushes it,
// renames it over `target` and flushes the folder: readers, and the disk
// after a power cut, see the old file or the whole new one.
// Throws IoError; the temporary file is gone on failure.
void copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `text` the same way: to a new file beside `target` (0666 less the
// umask), flushed, renamed over `target`, then the folder flushed, so that
// once this returns the new file is on disk under its name.
// Throws IoError; the temporary file is gone on failure.
void replace_file_durably(const std::filesystem::path& target, std::string_view text);

}  // namespace kestrova
