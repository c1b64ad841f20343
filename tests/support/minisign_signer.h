#pragma once
// A throwaway Ed25519 key pair (OpenSSL) that writes minisign-format public
// keys and signature files, as the minisign tool does, for update tests.
#include <array>
#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace kestrova::testing {

class MinisignSigner {
 public:
  explicit MinisignSigner(const std::array<unsigned char, 8>& key_id);

  // "untrusted comment: ...\n" and the base64 key line.
  std::string public_key_file() const;
  // The key line alone: base64 of "Ed", the key id and the key.
  std::string public_key_line() const;
  // The signature file of `bytes`: over the bytes ("Ed") or over their BLAKE2b-512 ("ED").
  std::string sign(std::string_view bytes, bool prehashed = false,
                   std::string_view trusted_comment = "timestamp:1700000000") const;

 private:
  std::string ed25519(std::string_view message) const;

  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  std::array<unsigned char, 8> key_id_;
  std::unique_ptr<evp_pkey_st, Free> key_;
};

}  // namespace kestrova::testing
