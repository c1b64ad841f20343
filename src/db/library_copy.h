#pragma once
// Whether a copy of the library database (a backup's, a staged restore's) is
// a library at all, judged without changing it or writing beside it. A copy
// that takes the live library's place must be one: the start that opens it
// would otherwise build an empty library on a stranger's file, or read noise
// as an encrypted library that no key unlocks.
#include <filesystem>
#include <string>

namespace kestrova::db {

enum class LibraryCopyKind {
  kLibrary,      // plain, with the library's tables, and the engine finds no damage
  kEncrypted,    // not plain: only its key can tell a library from noise
  kNotALibrary,  // see `problem`
};

struct LibraryCopyCheck {
  LibraryCopyKind kind;
  std::string problem;  // what is wrong, for kNotALibrary only
};

// Reads the file at `path` only: the tables a library always has, then the
// engine's quick check of every page.
LibraryCopyCheck check_library_copy(const std::filesystem::path& path);

}  // namespace kestrova::db
