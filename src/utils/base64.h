#pragma once
// Standard base64 (RFC 4648, with padding), through OpenSSL.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

std::string base64_encode(std::string_view bytes);
// The decoded bytes, or nullopt unless `text` is padded base64 without blanks:
// whole groups of four, alphabet characters only, "=" only as padding.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kestrova
