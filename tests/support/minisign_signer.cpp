/*
 * Holds a freshly generated Ed25519 key and writes minisign public key and signature files from
 * it. The key line and each signature line start with a two-letter algorithm and the eight-byte
 * key id, so a verifier can match a signature to its key. sign makes two signatures: the first
 * over the bytes or their BLAKE2b-512 digest, the second a global one that binds the trusted
 * comment to the first.
 */
#include "support/minisign_signer.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "utils/base64.h"

namespace kestrova::testing {

namespace {

// Turns any OpenSSL failure into std::runtime_error naming the step that failed.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

std::string blake2b512(std::string_view bytes) {
  // Sized for the largest digest OpenSSL can write, then cut to the 64 bytes BLAKE2b-512 reports.
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned size = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()),
                   &size, EVP_blake2b512(), nullptr) == 1,
        "BLAKE2b-512");
  digest.resize(size);
  return digest;
}

}  // namespace

void MinisignSigner::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

MinisignSigner::MinisignSigner(const std::array<unsigned char, 8>& key_id)
    : key_id_(key_id), key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  check(key_ != nullptr, "Ed25519 key generation");
}

std::string MinisignSigner::public_key_line() const {
  std::string raw(32, '\0');
  size_t size = raw.size();
  check(EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &size) == 1,
        "raw public key");
  // 42 bytes before encoding: 2 for "Ed", 8 of key id and 32 of raw public key.
  return base64_encode("Ed" + std::string(key_id_.begin(), key_id_.end()) + raw);
}

std::string MinisignSigner::public_key_file() const {
  return "untrusted comment: minisign public key\n" + public_key_line() + "\n";
}

std::string MinisignSigner::ed25519(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, so the digest argument is null and signing is one-shot
  // through EVP_DigestSign.
  check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) == 1,
        "Ed25519 signing");
  std::string signature(64, '\0');
  size_t size = signature.size();
  check(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1,
        "Ed25519 signing");
  return signature;
}

std::string MinisignSigner::sign(std::string_view bytes, bool prehashed,
                                 std::string_view trusted_comment) const {
  const std::string signature = ed25519(prehashed ? blake2b512(bytes) : std::string(bytes));
  // Covers the 64-byte signature followed by the comment text, so changing either the signature or
  // the trusted comment makes this one fail to verify.
  const std::string global = ed25519(signature + std::string(trusted_comment));
  const std::string algorithm = prehashed ? "ED" : "Ed";
  return "untrusted comment: signature from a test key\n" +
         base64_encode(algorithm + std::string(key_id_.begin(), key_id_.end()) + signature) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64_encode(global) + "\n";
}

}  // namespace kestrova::testing
