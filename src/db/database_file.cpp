#include "db/database_file.h"

#include <fstream>
#include <string_view>

namespace kestrova::db {

namespace {
constexpr std::string_view kPlainHeader{"SQLite format 3\0", 16};
}  // namespace

bool is_db_file_encrypted(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16];
  if (!in.read(header, sizeof header)) return false;
  return std::string_view(header, sizeof header) != kPlainHeader;
}

void vacuum_into(const Db& db, const std::filesystem::path& target) {
  // Bound, not pasted into the SQL: a quote in the path is just a character.
  Statement(db, "VACUUM INTO ?1").bind_all(target.string()).run();
}

}  // namespace kestrova::db
