/*
 * Resolves a path to its absolute form with existing links followed, then decides containment
 * component by component; the system-folder and storage-root checks build on that comparison.
 */
#include "utils/path_within.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "utils/paths.h"

namespace kestrova {

namespace fs = std::filesystem;

fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // An unreadable ancestor stops the resolution: the written form still counts.
  if (ec) resolved = fs::absolute(path, ec).lexically_normal();
  // Drops the empty last component left by a trailing "/", so "/srv/lib/" becomes "/srv/lib"; "/"
  // itself has no relative part and stays as it is.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

bool is_same_or_inside(const fs::path& path, const fs::path& folder) {
  const fs::path inner = resolved_path(path);
  const fs::path outer = resolved_path(folder);
  const auto inner_parts = std::distance(inner.begin(), inner.end());
  const auto outer_parts = std::distance(outer.begin(), outer.end());
  // Whole components are compared, so "/srv/library" is not inside "/srv/lib"; the count check
  // keeps std::equal from running past the end of a shorter inner path.
  return inner_parts >= outer_parts && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool is_system_folder(const fs::path& path) {
  static constexpr std::string_view kSystemTrees[] = {
      "/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
      "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var/run"};
  const fs::path resolved = resolved_path(path);
  // The file-system root itself is refused, however it was written.
  if (resolved == resolved.root_path()) return true;
  return std::any_of(std::begin(kSystemTrees), std::end(kSystemTrees), [&](std::string_view tree) {
    return is_same_or_inside(resolved, fs::path(tree));
  });
}

void require_absolute_path(std::string_view path, std::string_view what) {
  if (is_usable_storage_root(path)) return;
  std::string shown(path);
  // Each NUL is shown as "?" so the message carries no NUL byte.
  std::replace(shown.begin(), shown.end(), '\0', '?');
  throw Error(std::string(what) + " must be an absolute path: " + shown);
}

bool is_adoptable_storage_root(std::string_view root) {
  return is_usable_storage_root(root) && !is_system_folder(fs::path(root));
}

}  // namespace kestrova
