#pragma once
// A command that the engine failed with damage may have met the library's
// own file, or another one (a backup being verified, a key tried on a locked
// library). The live library is checked: when it is damaged, its text becomes
// the start-up error and the page is told at once with the event
//   "database-damaged" {message}
// so it shows the database-error screen, which offers the restore of a backup.
#include <exception>

#include "app/state.h"

namespace kestrova::app {

// Checks the live library when `failure` reports damage; answers whether the
// library is damaged. Failures of the check itself are ignored: the command's
// own text has reached the page already.
bool note_library_damage(AppState& state, const std::exception& failure);

}  // namespace kestrova::app
