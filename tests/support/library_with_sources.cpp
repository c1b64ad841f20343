#include "support/library_with_sources.h"

#include "support/folder_entries.h"

namespace kestrova::testing {

std::string LibraryWithSources::source(const std::string& name, const std::string& bytes) {
  const auto path = outside / name;
  write_file(path, bytes);
  return path.string();
}

std::set<std::string> LibraryWithSources::entries() const {
  return entries_under(library.storage_root());
}

}  // namespace kestrova::testing
