/*
 * Judges and builds storage paths from their text alone, never touching the file system: absolute
 * roots, stored paths that do not climb out, and names that fit one folder entry.
 */
#include "utils/paths.h"

#include <string>

#include "utils/utf8.h"

namespace kestrova {
namespace fs = std::filesystem;

fs::path join_storage_path(std::string_view storage_root, std::string_view relative_path) {
  // Stored paths always use "/"; make_preferred turns it into the platform's separator.
  return fs::path(storage_root) / fs::path(relative_path).make_preferred();
}

bool is_usable_storage_root(std::string_view storage_root) {
  return storage_root.find('\0') == std::string_view::npos && fs::path(storage_root).is_absolute();
}

bool is_one_path_component(std::string_view name) {
  // The two-byte view keeps the NUL in the set; a plain "/\0" literal would end at it and search
  // for "/" only.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool stays_inside_root(std::string_view relative_path) {
  if (relative_path.empty() || relative_path.find('\0') != std::string_view::npos) return false;
  const fs::path path(relative_path);
  if (path.has_root_path()) return false;
  // Any ".." component is refused, even in "a/../b", which comes back inside; "a/..b" passes,
  // since its component is not "..".
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::string entry_name_with_tail(std::string_view stem, std::string_view tail) {
  // A 10-byte tail leaves the stem 245 bytes; a tail of 255 bytes or more leaves it one, and the
  // second cut then shortens the tail.
  const std::size_t room = tail.size() < kMaxEntryNameBytes ? kMaxEntryNameBytes - tail.size() : 1;
  const std::string name = std::string(utf8_prefix(stem, room)).append(tail);
  return std::string(utf8_prefix(name, kMaxEntryNameBytes));
}

std::optional<std::string_view> last_named_component(std::string_view path) {
  std::string_view last;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    // ".." is kept as the last part so that "a/.." ends in none rather than in "a".
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

void require_storage_root(std::string_view storage_root, std::string_view action) {
  if (is_usable_storage_root(storage_root)) return;
  const std::string reason =
      storage_root.empty() ? "Storage root is not set" : "Storage root is not an absolute path";
  throw StorageRootRefused(reason + "; refusing to " + std::string(action));
}

}  // namespace kestrova
