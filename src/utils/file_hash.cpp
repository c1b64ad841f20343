/*
 * Hashes a file's bytes with SHA-256 and uses size plus hash to decide whether the file at a path
 * is a given one.
 */
#include "utils/file_hash.h"

#include <fcntl.h>

#include <vector>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"

namespace kestrova {

namespace {
constexpr std::size_t kReadBufferBytes = 65'536;
}  // namespace

std::string hash_file_sha256(const std::filesystem::path& path) {
  UniqueFd file(open_regular_file(path));
  Sha256 digest;
  std::vector<unsigned char> buffer(kReadBufferBytes);
  // An interrupted read is a failure like any other, not retried.
  while (const std::size_t n = read_some(file.get(), buffer.data(), buffer.size(), false))
    digest.update(buffer.data(), n);
  return digest.hex();
}

bool file_holds_bytes(const std::filesystem::path& path, int64_t size_bytes,
                      const std::string& sha256) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is compared first, so a file of another size is never read; a size that cannot be
  // read counts as a mismatch.
  if (ec || static_cast<int64_t>(size) != size_bytes) return false;
  try {
    return hash_file_sha256(path) == sha256;
  } catch (const IoError&) {
    return false;
  }
}

}  // namespace kestrova
