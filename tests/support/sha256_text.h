#pragma once
// The SHA-256 of bytes held in memory, as the manifests and digests write it.
#include <string>

namespace kestrova::testing {

// 64 lower-case hexadecimal characters.
std::string sha256_of(const std::string& bytes);

}  // namespace kestrova::testing
