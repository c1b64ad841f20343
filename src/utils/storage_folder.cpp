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
  return fs::is_directory(fs::path(storage_root), ec);
}

void require_present_storage_root(std::string_view storage_root, std::string_view action) {
  require_storage_root(storage_root, action);
  if (!storage_root_is_present(storage_root)) throw StorageRootMissing(storage_root);
}

bool storage_root_is_away(std::string_view storage_root) {
  return is_usable_storage_root(storage_root) && !storage_root_is_present(storage_root);
}

void refuse_away_storage_root(std::string_view storage_root) {
  if (storage_root_is_away(storage_root)) throw StorageRootMissing(storage_root);
}

fs::path path_in_storage_root(std::string_view storage_root, std::string_view relative_path) {
  if (!stays_inside_root(relative_path)) throw LeavesStorageRoot(relative_path);
  fs::path path = join_storage_path(storage_root, relative_path);
  if (!is_same_or_inside(path, fs::path(storage_root))) throw LeavesStorageRoot(relative_path);
  return path;
}

void refuse_link_out_of_storage_root(std::string_view storage_root, const fs::path& path) {
  if (!is_usable_storage_root(storage_root)) return;
  fs::path root = fs::path(storage_root).lexically_normal();
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  const fs::path relative = path.lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return;
  path_in_storage_root(storage_root, relative.generic_string());
}

}  // namespace kestrova
