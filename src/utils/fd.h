#pragma once
// Owning file descriptors and the read/write loops around them. Failures
// throw IoError with the system's message.
#include <array>
#include <cstddef>
#include <filesystem>
#include <utility>

namespace kestrova {

class UniqueFd {
 public:
  // Takes ownership; throws IoError from errno when `fd` is negative.
  explicit UniqueFd(int fd);
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  // Closes now and reports the error a deferred write may only show here.
  void close();

 private:
  int fd_;
};

// Bytes read into `buffer` (0 at the end). An interrupted read is retried
// only when `retry_interrupted` is set.
std::size_t read_some(int fd, void* buffer, std::size_t size, bool retry_interrupted = true);
void write_all(int fd, const void* data, std::size_t size);
void sync_to_disk(int fd);
// A descriptor of `folder` for flushing its entries. Throws IoError.
UniqueFd open_folder(const std::filesystem::path& folder);
// A pipe whose two ends (read, write) close on exec, so children that other
// threads start meanwhile do not hold them open.
std::array<int, 2> open_cloexec_pipe();

}  // namespace kestrova
