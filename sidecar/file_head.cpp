/*
 * Reads at most the first `bytes` of a file in binary mode.
 */
#include "sidecar/file_head.h"

#include <fstream>

namespace kestrova::sidecar {

std::string read_file_head(const std::filesystem::path& file, size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Shrinks the buffer to the count actually read. A short file gives fewer bytes, and a file that
  // cannot be opened gives an empty string.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace kestrova::sidecar
