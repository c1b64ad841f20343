#include "utils/path_within.h"

#include <algorithm>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;

fs::path resolved_path(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // An unreadable ancestor stops the resolution: the written form still counts.
  if (ec) resolved = fs::absolute(path, ec).lexically_normal();
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

bool is_same_or_inside(const fs::path& path, const fs::path& folder) {
  const fs::path inner = resolved_path(path);
  const fs::path outer = resolved_path(folder);
  const auto inner_parts = std::distance(inner.begin(), inner.end());
  const auto outer_parts = std::distance(outer.begin(), outer.end());
  return inner_parts >= outer_parts && std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace kestrova
