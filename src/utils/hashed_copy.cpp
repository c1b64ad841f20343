#include "utils/hashed_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/sha256.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBufferBytes = 65'536;

CopiedFile copy_and_hash(int in, UniqueFd& out) {
  Sha256 digest;
  CopiedFile copied;
  auto buffer = std::make_unique<char[]>(kBufferBytes);
  while (const std::size_t n = read_some(in, buffer.get(), kBufferBytes)) {
    write_all(out.get(), buffer.get(), n);
    digest.update(buffer.get(), n);
    copied.size_bytes += static_cast<int64_t>(n);
  }
  sync_to_disk(out.get());
  out.close();
  copied.sha256 = digest.hex();
  return copied;
}

}  // namespace

CopiedFile copy_to_new_file(const fs::path& source, const fs::path& destination) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (destination.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) throw IoError(ec);
  }
  // O_EXCL refuses any existing entry, a dangling link too, so nothing is
  // ever written through a link or over another file.
  const int fd =
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) throw DestinationExists();
  UniqueFd out(fd);
  try {
    return copy_and_hash(in.get(), out);
  } catch (...) {
    ::unlink(destination.c_str());
    throw;
  }
}

}  // namespace kestrova
