/*
 * Makes version-4 UUID text from 16 bytes of system entropy, and checks text for exactly that
 * form.
 */
#include "utils/uuid.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "utils/errors.h"
#include "utils/hex.h"

namespace kestrova {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes;
  if (getentropy(bytes.data(), bytes.size()) != 0) throw IoError::from_errno(errno);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4: random
  bytes[8] = (bytes[8] & 0x3f) | 0x80;  // variant 10xx: RFC 4122
  std::string text = to_lower_hex(bytes);
  // Hyphens are inserted left to right, so each position counts the earlier hyphens: 13 is 12 hex
  // digits plus one hyphen.
  for (std::size_t at : {8, 13, 18, 23}) text.insert(at, 1, '-');
  return text;
}

bool is_uuid_v4_text(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place != (text[i] == '-')) return false;
    if (!hyphen_place && kHex.find(text[i]) == std::string_view::npos) return false;
  }
  // Index 14 is the version digit, the high nibble of byte 6. Index 19 is the high nibble of byte
  // 8, whose top bits 10 allow only 8, 9, a or b.
  return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

}  // namespace kestrova
