#include "db/queries/left_partial_copies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "db/queries/inbox_filing.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/uuid.h"

namespace kestrova::db {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartialSuffix = ".part";

bool is_partial_copy_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kPartialSuffix)) return false;
  name.remove_prefix(1);
  name.remove_suffix(kPartialSuffix.size());
  return is_uuid_v4_text(name);
}

// The folders imports write into: the Inbox's and each archive's, trashed
// ones too (a purge may be waiting to remove them).
std::vector<std::string> import_folders(const Db& db) {
  std::vector<std::string> folders{std::string(kInboxFolder)};
  for (auto& id :
       query_all(db, "SELECT id FROM archives", [](const Statement& st) { return st.text(0); }))
    if (is_one_path_component(id)) folders.push_back(std::move(id));
  return folders;
}

std::size_t sweep_folder(const fs::path& folder) {
  std::vector<fs::path> partial;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_partial_copy_name(it->path().filename().string())) partial.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const auto& path : partial) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace

std::size_t sweep_left_partial_copies(const Db& db, const std::string& storage_root) {
  if (!is_usable_storage_root(storage_root)) return 0;
  std::size_t removed = 0;
  try {
    for (const auto& folder : import_folders(db)) {
      try {
        removed += sweep_folder(path_in_storage_root(storage_root, folder));
      } catch (const LeavesStorageRoot&) {
        // A folder that is a link out of the root holds nothing of ours.
      }
    }
  } catch (const DbError&) {
    // The next start tries again.
  }
  return removed;
}

}  // namespace kestrova::db
