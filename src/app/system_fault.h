#pragma once
// Failures worded by the system, the disk or the database engine rather than
// by us ("No space left on device (os error 28)", "database or disk is
// full"). The page says them in a sentence of its own; the raw text is kept
// in the program's log so the cause can still be found.
#include <string_view>

namespace kestrova::app {

bool names_a_system_fault(std::string_view text);

}  // namespace kestrova::app
