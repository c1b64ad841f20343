/*
 * Checks that parse_public_key, parse_signature and verify_file accept what the fixture's
 * MinisignSigner signed with the configured key, in every text form the key and signature may
 * take, and refuse everything else with a MinisignError. The refusal tests match a fragment of the
 * error text, so each refusal is tied to its reason, such as a changed file, a foreign key id or a
 * broken trusted comment. Each test walks a table of cases under SCOPED_TRACE, so a failing row is
 * reported by name.
 */
#include "shell/minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "utils/base64.h"

namespace kestrova::shell::minisign {
namespace {

using testing::MinisignSigner;
using testing::TempDir;

// Key ids appear in error text as hex with the bytes reversed: this one prints as
// 0807060504030201, and kOtherKeyId prints as 0F000000D0C0B0A0.
constexpr std::array<unsigned char, 8> kKeyId = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
constexpr std::array<unsigned char, 8> kOtherKeyId = {0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 0x0F};
constexpr std::string_view kPackage = "package bytes\x00\xff with a NUL and high bytes";

// Replaces only the first occurrence of from. If from is absent, the EXPECT fails the test, and
// replace is then given npos and throws std::out_of_range.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The signature line with its algorithm tag swapped, as a downgrade attempt would.
std::string relabelled(const std::string& signature_file, std::string_view algorithm) {
  // Takes the signature as the second line, between the first and second newlines, decodes it,
  // overwrites its two-byte algorithm tag and re-encodes it, leaving every other line as it was.
  const size_t start = signature_file.find('\n') + 1;
  const size_t end = signature_file.find('\n', start);
  std::string line = *base64_decode(signature_file.substr(start, end - start));
  line.replace(0, 2, algorithm);
  return signature_file.substr(0, start) + base64_encode(line) + signature_file.substr(end);
}

class MinisignTest : public ::testing::Test {
 protected:
  // Every call overwrites the same path, so each case in a loop verifies only its own bytes.
  std::filesystem::path package_with(std::string_view bytes) {
    testing::write_file(dir_ / "package.tar.gz", std::string(bytes));
    return dir_ / "package.tar.gz";
  }

  TempDir dir_;
  MinisignSigner signer_{kKeyId};
};

TEST_F(MinisignTest, AcceptsTheKeysOwnSignatureWhateverFormTheKeyComesIn) {
  struct Case {
    std::string_view name;
    std::string key_text;
    bool prehashed;
  };
  // The prehashed flag picks a signature over the file's digest or over its raw bytes. The key
  // forms cover the whole key file, that file base64-encoded, and the bare key line.
  const Case cases[] = {
      {"key file, signature over the bytes", signer_.public_key_file(), false},
      {"key file, signature over the digest", signer_.public_key_file(), true},
      {"base64 of the key file", base64_encode(signer_.public_key_file()), true},
      {"key line alone", signer_.public_key_line(), false},
  };
  const auto file = package_with(kPackage);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PublicKey key = parse_public_key(c.key_text);
    EXPECT_EQ(key.key_id, kKeyId);
    const std::string signature_file = signer_.sign(kPackage, c.prehashed);
    EXPECT_NO_THROW(verify_file(key, parse_signature(signature_file), file));
    // The same signature must also be accepted when the whole signature file is wrapped in base64.
    EXPECT_NO_THROW(verify_file(key, parse_signature(base64_encode(signature_file)), file));
  }
}

TEST_F(MinisignTest, RefusesWhatTheConfiguredKeyDidNotSign) {
  const MinisignSigner other_key(kOtherKeyId);
  const MinisignSigner impostor_with_same_id(kKeyId);
  const std::string good = signer_.sign(kPackage, true);
  struct Case {
    std::string_view name;
    std::string file_bytes;
    std::string signature;
    std::string_view want;
  };
  // The impostor shares our key id, so it gets past the key-id check and fails only at the
  // signature itself. Editing the trusted comment leaves the file signature intact, so only the
  // check over the comment can catch it. Relabelling as "Ed" makes the verifier check a digest
  // signature against the raw bytes.
  const Case cases[] = {
      {"file changed after signing", std::string(kPackage) + "!", good, "does not match the file"},
      {"signed by another key", std::string(kPackage), other_key.sign(kPackage, true),
       "signed with key 0F000000D0C0B0A0, not with the configured key 0807060504030201"},
      {"another key claiming our key id", std::string(kPackage),
       impostor_with_same_id.sign(kPackage, true), "does not match the file"},
      {"trusted comment changed", std::string(kPackage),
       replaced(good, "timestamp:1700000000", "timestamp:1800000000"), "trusted comment"},
      {"digest signature relabelled as a whole-file one", std::string(kPackage),
       relabelled(good, "Ed"), "does not match the file"},
  };
  const PublicKey key = parse_public_key(signer_.public_key_file());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = package_with(c.file_bytes);
    try {
      verify_file(key, parse_signature(c.signature), file);
      // Reached only if verify_file did not throw. Any exception that is not a MinisignError
      // escapes the catch and fails the test on its own.
      ADD_FAILURE() << "accepted";
    } catch (const MinisignError& e) {
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
  }
}

TEST_F(MinisignTest, RefusesTextThatIsNeitherKeyNorSignature) {
  // Signed with the signer's default prehash choice. These cases only need text that parses.
  const std::string signature = signer_.sign(kPackage);
  const std::string key_line = signer_.public_key_line();
  struct Case {
    std::string_view name;
    std::function<void()> parse;
  };
  const Case cases[] = {
      {"empty key", [] { parse_public_key(""); }},
      {"key line cut short", [&] { parse_public_key(key_line.substr(0, 40)); }},
      {"key of another algorithm",
       [&] {
         // Swaps the decoded key's two-byte algorithm tag for "RW" and re-encodes it, so only the
         // algorithm is wrong.
         std::string raw = *base64_decode(key_line);
         parse_public_key(base64_encode(raw.replace(0, 2, "RW")));
       }},
      {"signature without its trusted comment",
       [&] { parse_signature(signature.substr(0, signature.find("trusted comment:", 20))); }},
      {"signature of an unknown algorithm", [&] { parse_signature(relabelled(signature, "Xx")); }},
      {"signature with blanks inside its base64",
       [&] { parse_signature(replaced(signature, "\ntrusted", " \ntrusted")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.parse(), MinisignError);
  }
}

}  // namespace
}  // namespace kestrova::shell::minisign
