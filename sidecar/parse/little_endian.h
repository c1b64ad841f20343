#pragma once
// Office formats (compound files, msg, TNEF, compressed RTF) store their
// numbers little-endian.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrova::sidecar {

// The unsigned number in the `size` bytes (at most 8) at `at`; bytes past the
// end of `bytes` count as zero.
inline uint64_t little_endian(std::string_view bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size && at + i < bytes.size(); ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

}  // namespace kestrova::sidecar
