#pragma once
// The start of a file, read to tell its kind or find a header near the front,
// and the closer for the C streams the picture libraries read from.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kestrova::sidecar {

// The first `bytes` of `file`: fewer when the file is shorter, none when it cannot be opened.
std::string read_file_head(const std::filesystem::path& file, size_t bytes);

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace kestrova::sidecar
