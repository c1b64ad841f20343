/*
 * Tests measure_file and measure_folder, which each return a Measurement of digest, total bytes
 * and file count. A single file is hashed directly and must agree with hash_file_sha256. A folder
 * is hashed as a text listing with one "relative path, tab, size, tab, digest, newline" line per
 * file, sorted bytewise by relative path. The tests pin that names and contents drive the digest
 * while timestamps do not, that links are followed under the link's own name without looping, and
 * that a failure surfaces as IoError with the system's message.
 */
#include "services/component_digest.h"

#include <gtest/gtest.h>

#include "support/sha256_text.h"
#include "support/temp_dir.h"
#include "utils/errors.h"
#include "utils/file_hash.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::sha256_of;
using testing::TempDir;
using testing::write_file;

// Expected digest of zero bytes of input: it is the line digest of an empty file and the digest of
// a folder whose listing is empty.
constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(MeasureFile, MatchesTheLibraryFileHash) {
  TempDir dir;
  // The extra 17 bytes leave a final partial read after the whole buffers, so the tail of the loop
  // is covered as well.
  const std::string content(3 * 1024 * 1024 + 17, 'k');  // more than one read buffer
  write_file(dir / "big.bin", content);
  const Measurement m = measure_file(dir / "big.bin");
  EXPECT_EQ(m.sha256, hash_file_sha256(dir / "big.bin"));
  EXPECT_EQ(m.size_bytes, content.size());
  EXPECT_EQ(m.file_count, 1u);
}

TEST(MeasureFolder, HashesTheListingSortedByRelativePath) {
  TempDir dir;
  const fs::path root = dir / "runtime";
  write_file(root / "b.txt", "bb");
  write_file(root / "a" / "c.txt", "c");
  write_file(root / "a.txt", "");
  // A capital "B" sorts before every lowercase name in byte order, which shows the sort is
  // bytewise and not case-folded.
  write_file(root / "B", "upper");
  // "B" < "a.txt" < "a/c.txt" < "b.txt" byte for byte ('.' < '/').
  const std::string listing = "B\t5\t" + sha256_of("upper") + "\n" + "a.txt\t0\t" + kEmptySha256 +
                              "\n" + "a/c.txt\t1\t" + sha256_of("c") + "\n" + "b.txt\t2\t" +
                              sha256_of("bb") + "\n";
  const Measurement m = measure_folder(root);
  EXPECT_EQ(m.sha256, sha256_of(listing));
  // 8 is the sum of the four sizes: 5 + 0 + 1 + 2.
  EXPECT_EQ(m.size_bytes, 8u);
  EXPECT_EQ(m.file_count, 4u);
}

TEST(MeasureFolder, RenamingAFileChangesTheDigestRewritingTheSameBytesDoesNot) {
  TempDir dir;
  const fs::path root = dir / "runtime";
  write_file(root / "lib" / "libggml.so", "machine code");
  write_file(root / "README", "read me");
  const Measurement before = measure_folder(root);

  // Same bytes with a modification time an hour ahead: only path, size and content enter the
  // listing, so the digest must not move.
  write_file(root / "README", "read me");
  fs::last_write_time(root / "README", fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(measure_folder(root).sha256, before.sha256);

  // A rename keeps every size and the count, so only the path text in the listing changes the
  // digest.
  fs::rename(root / "lib" / "libggml.so", root / "lib" / "libggml.so.1");
  const Measurement after = measure_folder(root);
  EXPECT_NE(after.sha256, before.sha256);
  EXPECT_EQ(after.size_bytes, before.size_bytes);
  EXPECT_EQ(after.file_count, before.file_count);
}

// Directories contribute no lines, so a tree holding only folders gives an empty listing and
// therefore the zero-byte digest.
TEST(MeasureFolder, OnlyEmptySubfoldersMeasureAsEmptyInput) {
  TempDir dir;
  fs::create_directories(dir / "runtime" / "a" / "b");
  fs::create_directories(dir / "runtime" / "c");
  const Measurement m = measure_folder(dir / "runtime");
  EXPECT_EQ(m.sha256, kEmptySha256);
  EXPECT_EQ(m.size_bytes, 0u);
  EXPECT_EQ(m.file_count, 0u);
}

TEST(MeasureFolder, FollowsLinksUnderTheirOwnNamesButNotIntoLoops) {
  TempDir dir;
  const fs::path root = dir / "runtime";
  write_file(root / "sub" / "real.txt", "real");
  write_file(dir / "outside.txt", "outside");
  fs::create_symlink(dir / "outside.txt", root / "linked.txt");
  fs::create_symlink(root, root / "sub" / "back-to-root");  // a loop
  fs::create_symlink(dir / "nowhere", root / "dangling");
  // The link appears under its own name with the target's 7 bytes and digest; the loop back to
  // root adds nothing and the dangling link adds no line, so two files are counted.
  const std::string listing = "linked.txt\t7\t" + sha256_of("outside") + "\n" +
                              "sub/real.txt\t4\t" + sha256_of("real") + "\n";
  const Measurement m = measure_folder(root);
  EXPECT_EQ(m.sha256, sha256_of(listing));
  EXPECT_EQ(m.file_count, 2u);
}

TEST(MeasureFolder, AMissingFolderFailsWithTheSystemsText) {
  TempDir dir;
  try {
    measure_folder(dir / "absent");
    FAIL() << "measured";
  } catch (const IoError& e) {
    // The message has the form "system text (os error N)", built from the errno of the failed
    // listing.
    EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace kestrova::services
