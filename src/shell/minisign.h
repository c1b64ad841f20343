#pragma once
// Minisign signatures (Ed25519), checked with OpenSSL. A public key is "Ed",
// a key id (8 bytes) and the key (32). A signature file holds an untrusted
// comment; "Ed" (or "ED": over the file's BLAKE2b-512 digest), the key id
// and the signature (64); a trusted comment; and a global signature over the
// signature and the trusted comment.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/errors.h"

namespace kestrova::shell::minisign {

using KeyId = std::array<unsigned char, 8>;
using Ed25519Signature = std::array<unsigned char, 64>;

struct PublicKey {
  KeyId key_id;
  std::array<unsigned char, 32> key;
};

struct Signature {
  bool prehashed = false;
  KeyId key_id;
  Ed25519Signature signature;
  std::string trusted_comment;
  Ed25519Signature global_signature;
};

// A key, signature or file refused; `what()` says why.
struct MinisignError : Error {
  using Error::Error;
};

// Reads the key file, its base64 (the form build settings carry) or its key line alone.
PublicKey parse_public_key(std::string_view text);
// Reads the signature file or its base64.
Signature parse_signature(std::string_view text);
// As minisign shows it: the key id read as a little-endian number, 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Throws MinisignError unless `signature` was made with `key`, over the whole
// file and over its trusted comment. Checks the key id first.
void verify_file(const PublicKey& key, const Signature& signature,
                 const std::filesystem::path& file);

}  // namespace kestrova::shell::minisign
