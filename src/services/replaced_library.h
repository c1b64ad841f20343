#pragma once
// The live library that a restore replaced, kept beside the restored one as
// "kestrova.db.replaced" with its log and index ("kestrova.db-wal.replaced",
// "kestrova.db-shm.replaced") until the restored one has opened as a library,
// or been unlocked once when encrypted. Should it not open, the kept library
// goes back in its place, its last commits with it.
//
// Every step is on disk before the next, in an order a cut cannot spoil: the
// log and index move before the database and come back after it, so a log
// found under its kept name without its database (`finish_put_back`) is
// always the live database's own.
#include <filesystem>

namespace kestrova::services {

// Moves the log and index of the live database `live`, then the database,
// to their kept names. False, with everything back as it was, when the
// database cannot be moved or is not a file; a missing live database is
// nothing to keep.
bool set_live_library_aside(const std::filesystem::path& live);

// Whether a replaced library is kept beside `live`.
bool replaced_library_kept(const std::filesystem::path& live);

// Removes the kept library: its log and index first, then the database.
void discard_replaced_library(const std::filesystem::path& live);

// Puts the kept library back over `live`, whose own log and index are
// removed first. Throws IoError when the database cannot be moved back.
void put_back_replaced_library(const std::filesystem::path& live);

// Finishes what a cut left: a log and index under their kept names without
// their database (a put-back or a set-aside cut short) go back to the live
// database, and a kept library with no live one in its place comes back.
void finish_put_back(const std::filesystem::path& live);

}  // namespace kestrova::services
