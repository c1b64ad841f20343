#pragma once
// Where a folder really is, for refusing a destination that would land inside
// a folder it must stay out of. Links, "." and ".." are resolved as far as the
// path exists; a trailing "/" or a doubled "/" makes no difference.
#include <filesystem>
#include <string_view>

namespace kestrova {

// The path made absolute, with the links of its existing part resolved.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// True when `path` names `folder` itself or something below it.
bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when `path` is "/" or lies in a folder of the operating system (/etc,
// /usr, /proc, /sys, /dev, ...), however written: such a folder is never a
// place for the library's files.
bool is_system_folder(const std::filesystem::path& path);

// Throws Error("{what} must be an absolute path: {path}") unless `path` is
// absolute and without NUL: a relative one would land wherever the program
// happened to start.
void require_absolute_path(std::string_view path, std::string_view what);

// True when a storage root handed over without a person choosing it (by a
// staged restore) may be adopted: absolute, without NUL, not a system folder.
bool is_adoptable_storage_root(std::string_view root);

}  // namespace kestrova
