/*
 * Judges a copy of the library by reading only. The first bytes decide whether it is plain or
 * encrypted. A plain copy is then opened read-only and immutable through a URI, checked for the
 * four tables every library has, and given the engine's quick check. Any engine failure along the
 * way becomes kNotALibrary carrying the engine's words, so the caller gets a verdict rather than
 * an exception.
 */
#include "db/library_copy.h"

#include <array>
#include <string_view>

#include "db/database_file.h"
#include "db/integrity.h"
#include "db/sqlite.h"

namespace kestrova::db {

namespace fs = std::filesystem;

namespace {

// The tables every library has had since its first version.
constexpr std::array<std::string_view, 4> kLibraryTables = {"archives", "documents",
                                                            "archive_documents", "settings"};

// "file:" URI of `path`, opened read-only and immutable: no lock is taken and
// no journal or log is looked for or made beside the copy.
std::string immutable_uri(const fs::path& path) {
  std::string uri = "file:";
  // Only %, ? and # are escaped, because the URI would otherwise read them as an escape, the start
  // of the query or a fragment. For example, '#' becomes %23, its high and low nibbles looked up
  // in kHex.
  for (const char c : fs::absolute(path).string()) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro&immutable=1";
}

std::string missing_tables(const Db& db) {
  std::string missing;
  for (const std::string_view table : kLibraryTables) {
    Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, table);
    // A row means the table exists. Missing ones are joined with commas: lacking documents and
    // settings gives "documents, settings", and an empty result means all four are present.
    if (st.step()) continue;
    if (!missing.empty()) missing += ", ";
    missing += table;
  }
  return missing;
}

LibraryCopyCheck not_a_library(std::string problem) {
  return {LibraryCopyKind::kNotALibrary, std::move(problem)};
}

}  // namespace

LibraryCopyCheck check_library_copy(const fs::path& path) {
  const auto header = read_database_header(path);
  if (!header) return not_a_library("it is too short to be a database, or cannot be read");
  if (*header != kPlainDatabaseHeader) return {LibraryCopyKind::kEncrypted, {}};
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(immutable_uri(path).c_str(), &handle,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const Db copy(handle);
  if (rc != SQLITE_OK) return not_a_library(sqlite3_errstr(rc));
  try {
    if (const std::string missing = missing_tables(copy); !missing.empty())
      return not_a_library("it lacks the library's tables: " + missing);
    if (const auto damage = find_damage(copy)) return not_a_library(*damage);
  } catch (const DbError& e) {
    return not_a_library(e.what());
  }
  return {LibraryCopyKind::kLibrary, {}};
}

}  // namespace kestrova::db
