#pragma once
// A command that the engine failed with damage may have met the library's
// own file, or another one (a backup being verified, a key tried on a locked
// library), or a drive that answered too few bytes for a moment. The live
// library is read again: when it is damaged, its text becomes the start-up
// error, the library is closed, and the page is told at once with the event
//   "database-damaged" {message}
// so it shows the database-error screen, which offers the restore of a backup.
// When its drive fails instead, the command says so and the library stays
// open: once the drive answers again, the next command reads it afresh.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/state.h"

namespace kestrova::app {

// The text a command that failed with `failure` answers: its own, but for
// damage or an I/O failure that the live library's drive gives, which is
// drive_unreadable_text with the drive's answer. Damage that the library,
// read again in full, confirms is reported as below. A check that itself
// fails leaves the command's own text.
std::string library_failure_text(AppState& state, const std::exception& failure);

// Makes db::damage_text(problems) the start-up error and closes the library
// behind the in-memory placeholder (unless an error is there already), then
// sends "database-damaged".
void report_library_damage(AppState& state, const std::string& problems);

// Checks the library at `path`, just opened at start, on a thread and a
// connection of its own: quick_check reads every page, about half a second
// of work for a library of 100,000 documents, which start-up does not wait
// for. Damage found, and confirmed as above, is reported as above. The check
// is interrupted and joined when the state goes.
void check_library_in_background(AppState& state, const std::filesystem::path& path,
                                 const std::optional<std::string>& key);

}  // namespace kestrova::app
