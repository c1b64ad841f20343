/*
 * check_schema runs the engine's quick check and sorts the outcome into whole, damaged or drive
 * failed. An I/O error is blamed on the drive at once. A corrupt or not-a-database code, or
 * reported problems, count as damage only after drive_failure has read every byte and found the
 * drive answering. The reports_ helpers classify an exception that was already thrown: by its code
 * when it is a DbError, and otherwise by the engine's standard message text. The last two helpers
 * build the texts the user sees.
 */
#include "db/integrity.h"

#include <string_view>

#include "db/drive_reads.h"

namespace kestrova::db {

namespace {

// More lines than this say no more to the user than the first ones.
constexpr int kReportedProblems = 10;

bool names_damage_code(int primary_code) {
  return primary_code == SQLITE_CORRUPT || primary_code == SQLITE_NOTADB;
}

// PRAGMA quick_check of `schema`: its first problems, one a line, or none.
std::optional<std::string> quick_check_problems(const Db& db, const std::string& schema) {
  Statement check(
      db, "PRAGMA \"" + schema + "\".quick_check(" + std::to_string(kReportedProblems) + ")");
  std::string problems;
  while (check.step()) {
    const std::string line = check.text(0);
    // An "ok" line means the check found nothing, so any lines collected so far are dropped.
    if (line == "ok") return std::nullopt;
    if (!problems.empty()) problems += '\n';
    problems += line;
  }
  // A check that gives no rows at all also counts as whole.
  if (problems.empty()) return std::nullopt;
  return problems;
}

LibraryCheck check_schema(const Db& db, const std::string& schema) {
  std::optional<std::string> problems;
  try {
    problems = quick_check_problems(db, schema);
  } catch (const DbError& e) {
    if (e.primary_code() == SQLITE_IOERR) return {LibraryCondition::kDriveFailed, e.what()};
    if (!names_damage_code(e.primary_code())) throw;
    // A corrupt or not-a-database error from the check itself becomes the problem text and then
    // goes through the same drive test.
    problems = e.what();
  }
  if (!problems) return {LibraryCondition::kWhole, {}};
  // Problems are blamed on the drive when a full raw read of the file or its log fails or comes
  // back short, because zeros from a short read look like damage to the engine.
  if (auto answer = drive_failure(db, schema, ReadExtent::kWhole))
    return {LibraryCondition::kDriveFailed, std::move(*answer)};
  return {LibraryCondition::kDamaged, std::move(*problems)};
}

}  // namespace

bool reports_damage(const std::exception& e) {
  if (const auto* db_error = dynamic_cast<const DbError*>(&e))
    return names_damage_code(db_error->primary_code());
  const std::string_view text = e.what();
  for (const int code : {SQLITE_CORRUPT, SQLITE_NOTADB})
    if (text.find(sqlite3_errstr(code)) != std::string_view::npos) return true;
  return false;
}

bool reports_io_failure(const std::exception& e) {
  if (const auto* db_error = dynamic_cast<const DbError*>(&e))
    return db_error->primary_code() == SQLITE_IOERR && !db_error->disk_full();
  return std::string_view(e.what()).find(sqlite3_errstr(SQLITE_IOERR)) != std::string_view::npos;
}

std::optional<std::string> find_damage(const Db& db) {
  try {
    // Unlike check_schema, this rethrows an I/O error and does not test reported problems against
    // the drive.
    return quick_check_problems(db, "main");
  } catch (const DbError& e) {
    if (!names_damage_code(e.primary_code())) throw;
    return std::string(e.what());
  }
}

LibraryCheck check_library_file(const Db& db) { return check_schema(db, "main"); }

LibraryCheck check_library_file_afresh(const Db& db) {
  // Dropping the cached pages first makes the check read from the drive and not from what earlier
  // reads left in memory.
  forget_cached_pages(db);
  LibraryCheck check = check_schema(db, "main");
  // The engine keeps what a short read gave it as zeros in its cache, where
  // the next statement would find it long after the drive answers again.
  if (check.condition == LibraryCondition::kDriveFailed) forget_cached_pages(db);
  return check;
}

void forget_cached_pages(const Db& db) { sqlite3_db_release_memory(db.handle()); }

std::string damage_text(const std::string& problems) {
  return "The library database is damaged. The engine reports: " + problems;
}

std::string drive_unreadable_text(const std::string& answer) {
  return "The library's drive could not be read: " + answer;
}

}  // namespace kestrova::db
