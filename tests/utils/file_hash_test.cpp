/*
 * Checks hash_file_sha256 against a digest that OpenSSL computes in one call over the same bytes.
 * The sizes sit around a 65,536-byte boundary. A folder and a missing path are checked to fail
 * with their exceptions.
 */
#include "utils/file_hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "utils/errors.h"
#include "utils/regular_file.h"

namespace kestrova {
namespace {

using testing::TempDir;
using testing::write_file;

// Digest of the bytes hashed at once, written out independently of the code under test.
std::string one_shot_sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest writes the digest length into `size`, 32 bytes for SHA-256. The loop below turns
  // each byte into two lowercase hex digits.
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    // `pair` holds two hex digits plus the terminator that snprintf writes.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// Bytes that differ from block to block, so a lost, repeated or stale block changes the hash.
std::string patterned_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 31 alone repeats every 256 bytes, so offsets 65,536 apart would match. The i / 251 term
  // adds 261 or 262 across that distance, making blocks a buffer apart differ.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) % 256);
  return bytes;
}

TEST(HashFileSha256, EmptyFileHasTheDigestOfEmptyInput) {
  TempDir dir;
  write_file(dir / "empty", "");
  EXPECT_EQ(hash_file_sha256(dir / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashFileSha256, EqualsTheDigestOfTheWholeContent) {
  struct Case {
    std::string_view name;
    std::size_t size;
  };
  const Case cases[] = {
      {"short text", 3},
      {"exactly one buffer", 65'536},
      {"one byte past a buffer", 65'537},
      {"200 KB, last buffer partial", 200 * 1024},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = patterned_bytes(c.size);
    write_file(dir / "file", bytes);
    EXPECT_EQ(hash_file_sha256(dir / "file"), one_shot_sha256(bytes));
  }
}

TEST(HashFileSha256, FolderIsRefusedBeforeAnyRead) {
  TempDir dir;
  // dir.path() is the temporary folder itself, so the path exists but is not a regular file.
  EXPECT_THROW(hash_file_sha256(dir.path()), NotARegularFile);
}

TEST(HashFileSha256, MissingPathFailsWithTheSystemMessage) {
  TempDir dir;
  try {
    hash_file_sha256(dir / "missing");
    FAIL() << "a missing file was hashed";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code, ENOENT);
    // ENOENT is 2 on Linux, so the message must end with the system text's "(os error 2)" suffix.
    EXPECT_NE(std::string(e.what()).find("(os error 2)"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kestrova
