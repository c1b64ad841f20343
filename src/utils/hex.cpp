/*
 * Writes each byte as two lower-case hexadecimal digits.
 */
#include "utils/hex.h"

namespace kestrova {

std::string to_lower_hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // The byte 0xa5 gives "a", then "5".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

}  // namespace kestrova
