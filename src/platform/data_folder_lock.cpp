#include "platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "utils/errors.h"

namespace kestrova::platform {

namespace fs = std::filesystem;

namespace {

bool refused_for_writing(int err) { return err == EROFS || err == EACCES || err == EPERM; }

std::optional<UniqueFd> open_lock_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0) return UniqueFd(fd);
  const int err = errno;
  if (!refused_for_writing(err)) throw IoError::from_errno(err);
  // Read-only: a lock file left by an earlier run still serves to find a holder.
  const int read_only = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (read_only >= 0) return UniqueFd(read_only);
  return std::nullopt;
}

std::optional<pid_t> recorded_pid(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text, text + n, pid);
  if (ec != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

// Best effort: the pid only makes the message of a second start more helpful.
void record_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

std::variant<DataFolderLock, DataFolderLock::HeldElsewhere> DataFolderLock::claim(
    const fs::path& folder) {
  auto fd = open_lock_file(folder / kDataFolderLockName);
  if (!fd) return DataFolderLock(std::nullopt);
  while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return HeldElsewhere{recorded_pid(fd->get())};
    if (errno != EINTR) throw IoError::from_errno(errno);
  }
  record_pid(fd->get());
  return DataFolderLock(std::move(fd));
}

std::string folder_in_use_message(const fs::path& folder,
                                  const DataFolderLock::HeldElsewhere& holder) {
  std::string who = "Kestrova is already running";
  if (holder.pid) who += " (process " + std::to_string(*holder.pid) + ")";
  return who + " on the data folder " + folder.string() +
         ": switch to that window, or quit it before starting again.";
}

}  // namespace kestrova::platform
