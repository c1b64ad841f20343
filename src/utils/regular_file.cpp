#include "utils/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {

namespace {

constexpr int kNotRegular = -2;

// The descriptor, -1 with errno set, or kNotRegular. O_NONBLOCK lets a FIFO
// open without a writer and O_NOCTTY keeps a terminal from becoming ours;
// for a regular file neither changes how it reads.
int open_if_regular(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A socket cannot be opened at all; it is refused for what it is.
    const int err = errno;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kNotRegular;
    errno = err;
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (S_ISREG(st.st_mode)) return fd;
  ::close(fd);
  return kNotRegular;
}

}  // namespace

NotARegularFile::NotARegularFile(const std::filesystem::path& path)
    : Error("Not a regular file (a folder, pipe, device or socket is never read): " +
            path.string()) {}

UniqueFd open_regular_file(const std::filesystem::path& path) {
  const int fd = open_if_regular(path);
  if (fd == kNotRegular) throw NotARegularFile(path);
  return UniqueFd(fd);  // throws IoError for -1
}

void refuse_special_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw NotARegularFile(path);
}

int open_regular_file_or_errno(const std::filesystem::path& path) {
  const int fd = open_if_regular(path);
  if (fd != kNotRegular) return fd;
  errno = EINVAL;
  return -1;
}

}  // namespace kestrova
