/*
 * Lists what test folders hold: every entry below a root by relative path, and the restore files
 * left at the top of a data folder, by name.
 */
#include "support/folder_entries.h"

#include <algorithm>

namespace kestrova::testing {

std::set<std::string> entries_under(const std::filesystem::path& root) {
  std::set<std::string> entries;
  // With no error_code passed, a missing or unreadable root throws; the root itself is not listed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    entries.insert(entry.path().lexically_relative(root).string());
  return entries;
}

std::vector<std::string> restore_files_left(const std::filesystem::path& data_dir) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir)) {
    const std::string name = entry.path().filename().string();
    // Matches the prefix "pending_restore" or the suffix ".replaced", looking at the top level of
    // the folder only.
    if (name.starts_with("pending_restore") || name.ends_with(".replaced")) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace kestrova::testing
