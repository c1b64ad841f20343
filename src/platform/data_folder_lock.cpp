#include "platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <thread>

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

// The lock file holds "<pid>\n", or "<pid> ending\n" once its program is ending.
constexpr std::string_view kEndingWord = " ending";

// How often a start waiting for an ending program tries the lock again.
constexpr auto kEndingPoll = std::chrono::milliseconds(50);

DataFolderLock::HeldElsewhere recorded_holder(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text, text + n, pid);
  if (ec != std::errc() || pid <= 0) return {};
  return {pid, std::string_view(end, text + n).starts_with(kEndingWord)};
}

// Best effort: the record only makes a second start wait or speak more helpfully.
void record(int fd, std::string_view state) {
  const std::string text = std::to_string(::getpid()) + std::string(state) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

// True once the lock is ours; false while another holds it.
bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw IoError::from_errno(errno);
  }
  return true;
}

}  // namespace

std::variant<DataFolderLock, DataFolderLock::HeldElsewhere> DataFolderLock::claim(
    const fs::path& folder, std::chrono::milliseconds wait_for_ending) {
  auto fd = open_lock_file(folder / kDataFolderLockName);
  if (!fd) return DataFolderLock(std::nullopt);
  const auto deadline = std::chrono::steady_clock::now() + wait_for_ending;
  while (!try_lock(fd->get())) {
    const HeldElsewhere holder = recorded_holder(fd->get());
    if (!holder.ending || std::chrono::steady_clock::now() >= deadline) return holder;
    std::this_thread::sleep_for(kEndingPoll);
  }
  record(fd->get(), "");
  return DataFolderLock(std::move(fd));
}

void DataFolderLock::mark_ending() {
  if (fd_) record(fd_->get(), kEndingWord);
}

std::string folder_in_use_message(const fs::path& folder,
                                  const DataFolderLock::HeldElsewhere& holder) {
  std::string who = holder.ending ? "Kestrova is still closing" : "Kestrova is already running";
  if (holder.pid) who += " (process " + std::to_string(*holder.pid) + ")";
  who += " on the data folder " + folder.string();
  if (holder.ending) return who + ": wait a moment, then start it again.";
  return who + ": switch to that window, or quit it before starting again.";
}

}  // namespace kestrova::platform
