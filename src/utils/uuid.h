#pragma once
#include <string>

namespace kestrova {

// A version-4 UUID from the system's random source: 36 characters of
// lower-case hexadecimal in groups 8-4-4-4-12. Throws IoError when the
// random source fails.
std::string new_uuid_v4();

}  // namespace kestrova
