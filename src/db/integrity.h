#pragma once
// Damage to the library's own file, as the engine sees it: pages whose
// headers or contents no longer hold together. Found at start and after any
// command that the engine failed with damage, so the user is offered the
// restore of a backup instead of a library that answers as if nothing were
// wrong. A drive that fails is no damage: the engine reads a short answer as
// zeros and then reports the file malformed, so damage is only ever found by
// a check whose reads the drive answered in full.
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

// Whether `e` is the engine's report of a failed read or write of a file
// (SQLITE_IOERR other than a full disk), by its code or its text.
bool reports_io_failure(const std::exception& e);

enum class LibraryCondition { kWhole, kDamaged, kDriveFailed };

struct LibraryCheck {
  LibraryCondition condition;
  std::string text;  // the problems (kDamaged), the drive's answer (kDriveFailed)
};

// Checks the file of a connection that has read nothing yet: find_damage,
// and, when it finds problems, a read of the file and its log whole that the
// drive must answer in full for them to count as damage. Throws DbError for
// failures other than damage or a failing drive.
LibraryCheck check_library_file(const Db& db);

// The same for a connection in use, whose cache may hold pages read while its
// drive failed: they are let go first, so the check reads every page from the
// drive, and again when the drive failed, so none that the check read then
// stays. The caller holds the connection, with no statement running on it.
LibraryCheck check_library_file_afresh(const Db& db);

// Lets go of the pages `db` keeps in its cache, so that the next statement
// reads them from the drive again. The caller holds the connection.
void forget_cached_pages(const Db& db);

// "The library database is damaged. The engine reports: {problems}"
std::string damage_text(const std::string& problems);

// "The library's drive could not be read: {answer}"
std::string drive_unreadable_text(const std::string& answer);

}  // namespace kestrova::db
