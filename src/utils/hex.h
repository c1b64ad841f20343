#pragma once
#include <span>
#include <string>

namespace kestrova {

// The bytes as lower-case hexadecimal, two characters per byte, high nibble first.
std::string to_lower_hex(std::span<const unsigned char> bytes);

}  // namespace kestrova
