#pragma once
#include <string>
#include <string_view>

namespace kestrova::services {

// The model's answer without its reasoning: every span from "<think>" to the
// next "</think>" goes, tags included, and so does everything after a
// "<think>" that is never closed. Tags match in any letter case; nesting is
// not counted. Leading white space of the result goes too.
std::string strip_think_blocks(std::string_view text);

}  // namespace kestrova::services
