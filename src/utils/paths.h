#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/errors.h"

namespace kestrova {

// The file-system path of a stored relative path ("folder/name") under the
// storage root. Pure: no normalisation, no check that anything exists; a
// relative path that begins with "/" replaces the root.
std::filesystem::path join_storage_path(std::string_view storage_root,
                                        std::string_view relative_path);

// True when files may be written or removed under `storage_root`: an
// absolute path without NUL. An empty or relative root would reach the
// working folder instead.
bool is_usable_storage_root(std::string_view storage_root);

// True when a stored relative path names an entry below the storage root:
// not empty, not absolute, without NUL and without a ".." component.
bool stays_inside_root(std::string_view relative_path);

// True when `name` can be one entry of a folder: not empty, "." or "..", and
// without "/" or NUL. Anything else is a legal name on the systems we run on,
// a backslash, colon or leading dash included.
bool is_one_path_component(std::string_view name);

// The longest name of one folder entry on the file systems we run on, in bytes.
inline constexpr std::size_t kMaxEntryNameBytes = 255;

// `stem` followed by `tail` (a version mark or suffix, then the extension),
// with the stem's end cut (never inside a character) so that the name fits
// one folder entry; a tail too long for any of the stem keeps one byte of it
// and loses its own end instead.
std::string entry_name_with_tail(std::string_view stem, std::string_view tail);

// The last component of a "/"-separated path that names an entry, empty and
// "." components skipped; none when there is no such component or the last
// one is "..".
std::optional<std::string_view> last_named_component(std::string_view path);

// A file-changing command was given a storage root it cannot use.
struct StorageRootRefused : Error {
  using Error::Error;
};

// Throws StorageRootRefused unless `is_usable_storage_root`: "Storage root is
// not set; refusing to {action}" for an empty root, "Storage root is not an
// absolute path; refusing to {action}" for any other.
void require_storage_root(std::string_view storage_root, std::string_view action);

}  // namespace kestrova
