#include "support/folder_entries.h"

namespace kestrova::testing {

std::set<std::string> entries_under(const std::filesystem::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    entries.insert(entry.path().lexically_relative(root).string());
  return entries;
}

}  // namespace kestrova::testing
