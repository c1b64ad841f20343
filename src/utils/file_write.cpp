#include "utils/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "utils/errors.h"
#include "utils/uuid.h"

namespace kestrova {

namespace fs = std::filesystem;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoError::from_errno(errno);
  }

 private:
  int fd_;
};

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void write_file_owned(const fs::path& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw IoError::from_errno(errno);
  write_all(fd.get(), text.data(), text.size());
  fd.close();
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw IoError::from_errno(errno);
  const fs::path temp = fs::path(target).concat(".tmp-" + new_uuid_v4());
  Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) throw IoError::from_errno(errno);
  try {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw IoError::from_errno(errno);
      if (n == 0) break;
      write_all(out.get(), buffer, static_cast<size_t>(n));
    }
    if (::fsync(out.get()) != 0) throw IoError::from_errno(errno);
    out.close();
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw IoError(ec);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

}  // namespace kestrova
