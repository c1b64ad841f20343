#include "utils/file_hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

#include "utils/errors.h"
#include "utils/hex.h"

namespace kestrova {
namespace {

constexpr std::size_t kReadBufferBytes = 65'536;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw IoError::from_errno(errno);
  }
  ~ReadOnlyFile() { ::close(fd_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Bytes read into `buffer`, 0 at the end. An interrupted read is a failure, not retried.
  std::size_t read(std::vector<unsigned char>& buffer) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) throw IoError::from_errno(errno);
    return static_cast<std::size_t>(n);
  }

 private:
  int fd_;
};

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

void check_digest(int ok) {
  if (ok != 1) throw std::runtime_error("SHA-256 digest failed");
}

}  // namespace

std::string hash_file_sha256(const std::filesystem::path& path) {
  ReadOnlyFile file(path);
  DigestContext ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::runtime_error("SHA-256 digest failed");
  check_digest(EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr));
  std::vector<unsigned char> buffer(kReadBufferBytes);
  while (const std::size_t n = file.read(buffer)) {
    check_digest(EVP_DigestUpdate(ctx.get(), buffer.data(), n));
  }
  std::array<unsigned char, 32> digest;
  check_digest(EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr));
  return to_lower_hex(digest);
}

}  // namespace kestrova
