#include "db/integrity.h"

#include <string_view>

namespace kestrova::db {

namespace {

// More lines than this say no more to the user than the first ones.
constexpr int kReportedProblems = 10;

bool names_damage_code(int primary_code) {
  return primary_code == SQLITE_CORRUPT || primary_code == SQLITE_NOTADB;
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

std::optional<std::string> find_damage(const Db& db) {
  try {
    Statement check(db, "PRAGMA quick_check(" + std::to_string(kReportedProblems) + ")");
    std::string problems;
    while (check.step()) {
      const std::string line = check.text(0);
      if (line == "ok") return std::nullopt;
      if (!problems.empty()) problems += '\n';
      problems += line;
    }
    if (problems.empty()) return std::nullopt;
    return problems;
  } catch (const DbError& e) {
    if (!names_damage_code(e.primary_code())) throw;
    return std::string(e.what());
  }
}

std::string damage_text(const std::string& problems) {
  return "The library database is damaged. The engine reports: " + problems;
}

}  // namespace kestrova::db
