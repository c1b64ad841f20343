/*
 * Times the least work that makes copied files durable. copy_durably streams a file through one
 * reusable block into a newly created destination, feeding SHA-256 as it goes, then flushes the
 * file and its folder and returns the hex digest. Fd closes its descriptor on every exit, throws
 * included, and the digest context is freed the same way. The second timing adds one SQLite row
 * per file, written with full sync.
 */
#include "durable_copy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/connection.h"
#include "measure.h"
#include "utils/hex.h"

namespace kestrova::bench {
namespace fs = std::filesystem;
namespace {

// 64 KiB per read, allocated once per timing and shared by all files.
constexpr size_t kBlockBytes = 65'536;

// Reads errno, so it has to be called right after the failing system call, before anything else
// can overwrite it.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

class Fd {
 public:
  Fd(const fs::path& path, int flags, mode_t mode = 0) : fd_(::open(path.c_str(), flags, mode)) {
    if (fd_ < 0) fail("open", path);
  }
  ~Fd() { ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Answers the file's SHA-256 in hexadecimal.
std::string copy_durably(const fs::path& source, const fs::path& target, char* block) {
  const fs::path destination = target / source.filename();
  Fd in(source, O_RDONLY | O_CLOEXEC);
  // O_EXCL makes the open fail if the name already exists, so copying into a folder that already
  // holds a file of the same name throws.
  Fd out(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 unavailable");
  for (;;) {
    const ssize_t n = ::read(in.get(), block, kBlockBytes);
    if (n < 0) fail("read", source);
    if (n == 0) break;
    EVP_DigestUpdate(digest.get(), block, static_cast<size_t>(n));
    // A write may take fewer bytes than asked, so the loop continues until the whole block is out.
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = ::write(out.get(), block + written, static_cast<size_t>(n - written));
      if (w < 0) fail("write", destination);
      written += w;
    }
  }
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), hash, &length);
  if (::fsync(out.get()) != 0) fail("flush", destination);
  // Flushing the folder makes the new directory entry durable, not just the file's bytes.
  Fd folder(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::fsync(folder.get()) != 0) fail("flush", target);
  return to_lower_hex({hash, length});
}

}  // namespace

double durable_copy_seconds(const fs::path& target, const std::vector<fs::path>& files) {
  fs::create_directories(target);
  // Allocated before seconds_of, so the allocation stays outside the timed span.
  auto block = std::make_unique<char[]>(kBlockBytes);
  return seconds_of([&] {
    for (const auto& file : files) copy_durably(file, target, block.get());
  });
}

double durable_copy_and_commit_seconds(const fs::path& target, const fs::path& database,
                                       const std::vector<fs::path>& files) {
  fs::create_directories(target);
  const db::Db copies = db::open_db(database.string(), std::nullopt);
  // The engine's default, which the library keeps: every commit flushes the log.
  copies.exec("PRAGMA synchronous = FULL");
  // IF NOT EXISTS lets repeated calls share one database, while the name key allows each file name
  // only once.
  copies.exec("CREATE TABLE IF NOT EXISTS copies (name TEXT PRIMARY KEY, sha256 TEXT NOT NULL)");
  auto block = std::make_unique<char[]>(kBlockBytes);
  return seconds_of([&] {
    for (const auto& file : files) {
      const std::string sha256 = copy_durably(file, target, block.get());
      db::execute(copies, "INSERT INTO copies (name, sha256) VALUES (?1, ?2)",
                  file.filename().string(), sha256);
    }
  });
}

}  // namespace kestrova::bench
