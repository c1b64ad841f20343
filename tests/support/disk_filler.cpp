/*
 * Fills the file system holding a folder by writing one file until writes are refused for lack of
 * space, forces it to disk, then shortens it to hand back a chosen number of bytes.
 */
#include "support/disk_filler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/fd.h"

namespace kestrova::testing {

std::filesystem::path fill_disk(const std::filesystem::path& folder, std::size_t spare) {
  const auto path = folder / "filler";
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // A block at a time, so that the last few blocks are taken too.
  const std::vector<char> block(1024, 'f');
  off_t written = 0;
  for (;;) {
    const ssize_t n = ::write(file.get(), block.data(), block.size());
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC)
      throw std::runtime_error(std::string("filling the disk: ") + std::strerror(errno));
    break;
  }
  // Space may be refused only when buffered data is flushed, so ENOSPC here still counts as full.
  if (::fsync(file.get()) != 0 && errno != ENOSPC)
    throw std::runtime_error(std::string("filling the disk: ") + std::strerror(errno));
  // With 1,000,000 bytes written and spare 4096, 995,904 are kept; a spare larger than what was
  // written keeps nothing.
  const off_t kept = written > static_cast<off_t>(spare) ? written - static_cast<off_t>(spare) : 0;
  if (::ftruncate(file.get(), kept) != 0)
    throw std::runtime_error(std::string("giving space back: ") + std::strerror(errno));
  return path;
}

}  // namespace kestrova::testing
