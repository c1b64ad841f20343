#pragma once
#include <string>
#include <string_view>

namespace kestrova {

// A version-4 UUID from the system's random source: 36 characters of
// lower-case hexadecimal in groups 8-4-4-4-12. Throws IoError when the
// random source fails.
std::string new_uuid_v4();

// Whether `text` has exactly the form `new_uuid_v4` writes: lower-case
// hexadecimal in groups 8-4-4-4-12, version 4, variant 10xx.
bool is_uuid_v4_text(std::string_view text);

}  // namespace kestrova
