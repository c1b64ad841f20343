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
  for (std::size_t at : {8, 13, 18, 23}) text.insert(at, 1, '-');
  return text;
}

}  // namespace kestrova
