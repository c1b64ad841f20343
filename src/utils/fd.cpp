/*
 * Wraps POSIX descriptor calls so every failure becomes an IoError from errno, and a UniqueFd owns
 * each descriptor it is given until it is closed or destroyed.
 */
#include "utils/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "utils/errors.h"

namespace kestrova {

UniqueFd::UniqueFd(int fd) : fd_(fd) {
  // errno is read here, so the UniqueFd must be made straight from the call that returned `fd`.
  if (fd_ < 0) throw IoError::from_errno(errno);
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

void UniqueFd::close() {
  // The descriptor is given up before close is checked, so the destructor never closes it again,
  // even when this throws.
  if (::close(std::exchange(fd_, -1)) != 0) throw IoError::from_errno(errno);
}

std::size_t read_some(int fd, void* buffer, std::size_t size, bool retry_interrupted) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR || !retry_interrupted) throw IoError::from_errno(errno);
  }
}

void write_all(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  // write may take fewer bytes than asked; the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
}

void sync_to_disk(int fd) {
  if (::fsync(fd) != 0) throw IoError::from_errno(errno);
}

UniqueFd open_folder(const std::filesystem::path& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::array<int, 2> open_cloexec_pipe() {
  std::array<int, 2> fds;
#ifdef __APPLE__
  if (::pipe(fds.data()) != 0) throw IoError::from_errno(errno);
  for (int fd : fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw IoError::from_errno(errno);
#endif
  return fds;
}

}  // namespace kestrova
