/*
 * Tests HashingPass and for_each_in_parallel. HashingPass reads a file through one reusable buffer
 * and returns its SHA-256 and size, either hashing alone with hash_file or also writing the bytes
 * to another descriptor with copy. for_each_in_parallel hands the indices 0 to count-1 to a small
 * pool of workers, each working with its own HashingPass, and passes a worker's failure on to the
 * caller. Digests are checked against hash_file_sha256.
 */
#include "services/hashing_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "utils/fd.h"
#include "utils/file_hash.h"
#include "utils/regular_file.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Lengths around the 1 MiB buffer, with bytes that differ along the file.
std::string bytes_of_length(size_t length) {
  std::string bytes(length, '\0');
  // The factor 131 changes the byte at each position and i / 4093 shifts the pattern every 4093
  // bytes, so chunks at different offsets differ and a repeated or misplaced chunk changes the
  // digest.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
  return bytes;
}

TEST(HashingPass, HashesAndCopiesFilesOfAnyLengthInOnePass) {
  TempDir dir;
  HashingPass pass;  // one buffer for every file, as a backup uses it
  const size_t mib = size_t{1} << 20;
  // Covers empty and tiny files, lengths one below, at and one above 1 MiB, and several buffers
  // plus a remainder.
  for (const size_t length : {size_t{0}, size_t{3}, mib - 1, mib, mib + 1, 3 * mib + 17}) {
    SCOPED_TRACE(length);
    const fs::path source = dir / ("in" + std::to_string(length));
    const fs::path target = dir / ("out" + std::to_string(length));
    write_file(source, bytes_of_length(length));
    const std::string want = hash_file_sha256(source);

    // The same pass serves hash_file and then copy, so state left over from one call must not leak
    // into the next.
    const CopiedFile hashed = pass.hash_file(source);
    EXPECT_EQ(hashed.sha256, want);
    EXPECT_EQ(hashed.size_bytes, static_cast<int64_t>(length));

    UniqueFd in(::open(source.c_str(), O_RDONLY));
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    const CopiedFile copied = pass.copy(in.get(), out.get());
    // The target is read back only after its descriptor is closed.
    out.close();
    EXPECT_EQ(copied.sha256, want);
    EXPECT_EQ(copied.size_bytes, static_cast<int64_t>(length));
    EXPECT_EQ(read_file(target), read_file(source));
  }
}

TEST(HashingPass, FolderOrMissingFileFails) {
  TempDir dir;
  HashingPass pass;
  // A folder raises NotARegularFile, while a missing path raises IoError.
  EXPECT_THROW(pass.hash_file(dir.path()), NotARegularFile);
  EXPECT_THROW(pass.hash_file(dir / "missing"), IoError);
}

TEST(HashingPass, ParallelRunReachesEveryItemOnceAndPassesOnAFailure) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{200}}) {
    SCOPED_TRACE(count);
    // One atomic counter per index, because workers increment them concurrently.
    std::vector<std::atomic<int>> visits(count);
    std::set<const HashingPass*> passes;
    std::mutex mutex;
    for_each_in_parallel(count, [&](HashingPass& pass, size_t i) {
      ++visits[i];
      std::lock_guard lock(mutex);
      passes.insert(&pass);
    });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i], 1) << i;
    // At most four distinct HashingPass objects are seen, one per worker.
    EXPECT_LE(passes.size(), 4u);
  }
  // Every item fails: each worker stops at its first failure, so however the
  // workers are scheduled, no more items are tried than there are workers.
  std::atomic<int> tried{0};
  try {
    for_each_in_parallel(10'000, [&](HashingPass&, size_t) {
      ++tried;
      throw IoError::from_errno(ENOSPC);
    });
    ADD_FAILURE() << "no failure passed on";
  } catch (const IoError& e) {
    // The worker's IoError reaches the caller with the system's message.
    EXPECT_EQ(std::string(e.what()), "No space left on device (os error 28)");
  }
  // At most four tries, since each worker stops at its first failure.
  EXPECT_LE(tried.load(), 4);
}

TEST(HashingPass, KnownDigest) {
  TempDir dir;
  write_file(dir / "abc", "abc");
  EXPECT_EQ(HashingPass().hash_file(dir / "abc").sha256,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kestrova::services
