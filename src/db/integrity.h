#pragma once
// Damage to the library's own file, as the engine sees it: pages whose
// headers or contents no longer hold together. Found at start and after any
// command that the engine failed with damage, so the user is offered the
// restore of a backup instead of a library that answers as if nothing were wrong.
#include <exception>
#include <optional>
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

// Whether `e` is the engine's report of a damaged file (SQLITE_CORRUPT or
// SQLITE_NOTADB), by its code or, once a command has put it in words of its
// own, by the engine's text.
bool reports_damage(const std::exception& e);

// The first problems that PRAGMA quick_check finds, one a line, or none when
// it finds none. A check that the damage itself stops answers the engine's
// text. Other failures (a busy or closed connection) pass as DbError.
std::optional<std::string> find_damage(const Db& db);

// "The library database is damaged. The engine reports: {problems}"
std::string damage_text(const std::string& problems);

}  // namespace kestrova::db
