/*
 * Hashes the whole string in one Sha256 update and returns its hex form.
 */
#include "support/sha256_text.h"

#include "utils/sha256.h"

namespace kestrova::testing {

std::string sha256_of(const std::string& bytes) {
  Sha256 digest;
  digest.update(bytes.data(), bytes.size());
  return digest.hex();
}

}  // namespace kestrova::testing
