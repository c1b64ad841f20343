#include "utils/hashed_copy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include "utils/errors.h"
#include "utils/hex.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBufferBytes = 65'536;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {
    if (fd_ < 0) throw IoError::from_errno(errno);
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void close() {
    if (::close(std::exchange(fd_, -1)) != 0) throw IoError::from_errno(errno);
  }

 private:
  int fd_;
};

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::runtime_error("SHA-256 digest failed");
    check(EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr));
  }
  void update(const char* data, std::size_t size) {
    check(EVP_DigestUpdate(ctx_.get(), data, size));
  }
  std::string hex() {
    std::array<unsigned char, 32> digest;
    check(EVP_DigestFinal_ex(ctx_.get(), digest.data(), nullptr));
    return to_lower_hex(digest);
  }

 private:
  static void check(int ok) {
    if (ok != 1) throw std::runtime_error("SHA-256 digest failed");
  }
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

std::size_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw IoError::from_errno(errno);
  }
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError::from_errno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

CopiedFile copy_and_hash(int in, Fd& out) {
  Sha256 digest;
  CopiedFile copied;
  auto buffer = std::make_unique<char[]>(kBufferBytes);
  while (const std::size_t n = read_some(in, buffer.get(), kBufferBytes)) {
    write_all(out.get(), buffer.get(), n);
    digest.update(buffer.get(), n);
    copied.size_bytes += static_cast<int64_t>(n);
  }
  if (::fsync(out.get()) != 0) throw IoError::from_errno(errno);
  out.close();
  copied.sha256 = digest.hex();
  return copied;
}

}  // namespace

CopiedFile copy_to_new_file(const fs::path& source, const fs::path& destination) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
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
  Fd out(fd);
  try {
    return copy_and_hash(in.get(), out);
  } catch (...) {
    ::unlink(destination.c_str());
    throw;
  }
}

}  // namespace kestrova
