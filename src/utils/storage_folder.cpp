/*
 * Checks the storage root against the file system: whether its folder is there and shows files,
 * and whether a path under it leads outside once links are resolved.
 */
#include "utils/storage_folder.h"

#include <system_error>

#include "utils/path_within.h"

namespace kestrova {

namespace fs = std::filesystem;

StorageRootMissing::StorageRootMissing(std::string_view storage_root)
    : StorageRootRefused("The storage folder " + std::string(storage_root) +
                         " is not available: is its drive connected?") {}

LeavesStorageRoot::LeavesStorageRoot(std::string_view relative_path)
    : Error("Refusing a stored path that leads out of the storage folder: " +
            std::string(relative_path)) {}

bool storage_root_is_present(std::string_view storage_root) {
  std::error_code ec;
  // The error_code form turns a missing or unreadable path into false instead of throwing.
  return fs::is_directory(fs::path(storage_root), ec);
}

bool storage_folder_shows_nothing(std::string_view storage_root) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(storage_root), ec);
  // A failure to open or to step ends the loop, so an unreadable folder counts as showing nothing.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with('.')) return false;
  }
  return true;
}

bool storage_root_is_away(std::string_view storage_root, bool files_listed) {
  // An unusable root is decided before the file system is asked anything.
  if (!is_usable_storage_root(storage_root)) return false;
  if (!storage_root_is_present(storage_root)) return true;
  return files_listed && storage_folder_shows_nothing(storage_root);
}

void refuse_away_storage_root(std::string_view storage_root, bool files_listed) {
  if (storage_root_is_away(storage_root, files_listed)) throw StorageRootMissing(storage_root);
}

void require_present_storage_root(std::string_view storage_root, std::string_view action,
                                  bool files_listed) {
  require_storage_root(storage_root, action);
  refuse_away_storage_root(storage_root, files_listed);
}

fs::path path_in_storage_root(std::string_view storage_root, std::string_view relative_path) {
  if (!stays_inside_root(relative_path)) throw LeavesStorageRoot(relative_path);
  fs::path path = join_storage_path(storage_root, relative_path);
  // Catches what the lexical check cannot: with "docs" a link to "/tmp", "docs/x" resolves to
  // "/tmp/x", outside the root.
  if (!is_same_or_inside(path, fs::path(storage_root))) throw LeavesStorageRoot(relative_path);
  return path;
}

void refuse_link_out_of_storage_root(std::string_view storage_root, const fs::path& path) {
  if (!is_usable_storage_root(storage_root)) return;
  fs::path root = fs::path(storage_root).lexically_normal();
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  // A path not written under the root gives an empty result or one starting with "..", as
  // "/home/x" against "/srv/lib" gives "../../home/x"; such a path passes.
  if (relative.empty() || *relative.begin() == "..") return;
  // The built path is dropped; only the throw matters here.
  path_in_storage_root(storage_root, relative.generic_string());
}

}  // namespace kestrova
