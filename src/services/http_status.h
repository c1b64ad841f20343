#pragma once
#include <string>

namespace kestrova::services {

// The status as errors quote it: its number, a space and its standard reason
// phrase ("503 Service Unavailable"), or "<unknown status code>" in place of a
// phrase for a code that has none.
std::string status_text(long status);

}  // namespace kestrova::services
