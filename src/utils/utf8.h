#pragma once
#include <string>
#include <string_view>

namespace kestrova {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: every ill-formed sequence (each maximal subpart,
// as Unicode recommends) becomes one U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// The text without its leading and trailing Unicode white space (the
// White_Space property). Trimming stops at ill-formed bytes.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrova
