#pragma once
// A command that the engine failed with damage may have met the library's
// own file, or another one (a backup being verified, a key tried on a locked
// library). The live library is checked: when it is damaged, its text becomes
// the start-up error, the library is closed, and the page is told at once with the event
//   "database-damaged" {message}
// so it shows the database-error screen, which offers the restore of a backup.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/state.h"

namespace kestrova::app {

// Checks the live library when `failure` reports damage; answers whether the
// library is damaged. Failures of the check itself are ignored: the command's
// own text has reached the page already.
bool note_library_damage(AppState& state, const std::exception& failure);

// Makes db::damage_text(problems) the start-up error and closes the library
// behind the in-memory placeholder (unless an error is there already), then
// sends "database-damaged".
void report_library_damage(AppState& state, const std::string& problems);

// Checks the library at `path`, just opened at start, on a thread and a
// connection of its own: quick_check reads every page, about half a second
// of work for a library of 100,000 documents, which start-up does not wait
// for. Damage found is reported as above. The check is interrupted and
// joined when the state goes.
void check_library_in_background(AppState& state, const std::filesystem::path& path,
                                 const std::optional<std::string>& key);

}  // namespace kestrova::app
