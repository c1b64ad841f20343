/*
 * Wraps one OpenSSL digest context: set up for SHA-256 on construction, fed by update, finished by
 * hex; any call OpenSSL reports as failed throws.
 */
#include "utils/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "utils/hex.h"

namespace kestrova {

namespace {
void check(int ok) {
  if (ok != 1) throw std::runtime_error("SHA-256 digest failed");
}
}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::runtime_error("SHA-256 digest failed");
  check(EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr));
}

void Sha256::update(const void* data, std::size_t size) {
  check(EVP_DigestUpdate(ctx_.get(), data, size));
}

std::string Sha256::hex() {
  // 32 bytes is the SHA-256 digest size, which gives the 64 hex characters.
  std::array<unsigned char, 32> digest;
  check(EVP_DigestFinal_ex(ctx_.get(), digest.data(), nullptr));
  return to_lower_hex(digest);
}

}  // namespace kestrova
