#include "app/system_fault.h"

namespace kestrova::app {

bool names_a_system_fault(std::string_view text) {
  constexpr std::string_view kMarks[] = {
      "(os error ",                            // IoError: every system failure of a file
      "Write error",                           // the zip writer's failed write
      "database or disk is full",              // the engine's SQLITE_FULL
      "disk I/O error",                        // its SQLITE_IOERR
      "attempt to write a readonly database",  // its SQLITE_READONLY
      "unable to open database file",          // its SQLITE_CANTOPEN
  };
  for (const auto mark : kMarks)
    if (text.find(mark) != std::string_view::npos) return true;
  return false;
}

}  // namespace kestrova::app
