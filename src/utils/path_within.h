#pragma once
// Where a folder really is, for refusing a destination that would land inside
// a folder it must stay out of. Links, "." and ".." are resolved as far as the
// path exists; a trailing "/" or a doubled "/" makes no difference.
#include <filesystem>

namespace kestrova {

// The path made absolute, with the links of its existing part resolved.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// True when `path` names `folder` itself or something below it.
bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace kestrova
