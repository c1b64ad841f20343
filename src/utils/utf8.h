#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// U+FFFD, which stands for each ill-formed sequence in the lossy forms.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: every ill-formed sequence (each maximal subpart,
// as Unicode recommends) becomes one U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// The sequence that starts at `start` (a byte of 0x80 or more): how many bytes
// it takes, and whether they are well-formed. An ill-formed sequence's length
// is its maximal subpart, which the lossy forms replace by one U+FFFD.
struct Utf8Sequence {
  std::size_t length;
  bool well_formed;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t start);

// The first `size` bytes of a UTF-8 text, or fewer, so no character is cut.
std::string_view utf8_prefix(std::string_view text, std::size_t size);

// The text without its leading and trailing Unicode white space (the
// White_Space property). Trimming stops at ill-formed bytes.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrova
