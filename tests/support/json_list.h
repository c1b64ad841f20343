#pragma once
// JSON list texts of a chosen length, for tests of the bounds on a call's values.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::testing {

// A JSON list of `count` times `item`.
std::string list_of(std::string_view item, size_t count);

}  // namespace kestrova::testing
