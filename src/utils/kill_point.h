#pragma once
// Places where a test may cut the program short exactly as kill -9 or a power
// cut would, to prove that the next start finds a whole library.
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kKillPointVariable = "KESTROVA_KILL_POINT";

// Ends the process at once, with no unwinding and no flushing, when the
// environment variable KESTROVA_KILL_POINT names `point`; otherwise does
// nothing. Only tests set the variable.
void kill_point(std::string_view point);

}  // namespace kestrova
