/*
 * SIGKILL cannot be caught or ignored, so no handler, destructor or buffered write runs.
 */
#include "utils/kill_point.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kestrova {

void kill_point(std::string_view point) {
  const char* chosen = std::getenv(std::string(kKillPointVariable).c_str());
  if (chosen && point == chosen) ::kill(::getpid(), SIGKILL);
}

}  // namespace kestrova
