/*
 * Answers the paths of shipped files by trying a fixed order of optional folders and keeping the
 * first candidate that exists. Executables prefer the program's own folder over the resource
 * folder; the development lookup falls back to the compiled-in build folder's "binaries"; the
 * runtime libraries folder is matched by its name's prefix, from the executable's folder up one
 * level.
 */
#include "services/resource_lookup.h"

#include <system_error>
#include <vector>

#include "platform/program_location.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLibsPrefix = "ollama-libs-";

std::optional<fs::path> existing(const std::optional<fs::path>& folder, const fs::path& name) {
  if (!folder) return std::nullopt;
  fs::path candidate = *folder / name;
  std::error_code ec;
  // An error while checking counts as absent.
  if (!fs::exists(candidate, ec)) return std::nullopt;
  return candidate;
}

// The root has no parent: "/".parent_path() would answer "/" again.
std::optional<fs::path> parent_of(const fs::path& path) {
  // For "/" has_parent_path is true yet the parent equals the path, so this ends a climb at the
  // root.
  if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
  return path.parent_path();
}

std::optional<fs::path> libs_dir_in(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // The first error ends the listing and answers none, as for a folder that cannot be opened.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code status_ec;
    // is_directory follows links; an error while checking skips the entry.
    if (entry.filename().string().starts_with(kLibsPrefix) && fs::is_directory(entry, status_ec))
      return entry;
  }
  return std::nullopt;
}

}  // namespace

ResourceFolders ResourceFolders::of_this_program() {
  return {platform::executable_dir(), platform::resource_dir(), fs::path(KESTROVA_BUILD_DIR)};
}

std::optional<fs::path> resolve_resource_executable(const ResourceFolders& folders,
                                                    std::string_view name) {
  if (auto found = existing(folders.executable_dir, name)) return found;
  return existing(folders.resource_dir, name);
}

std::optional<fs::path> resolve_resource_with_dev_fallback(const ResourceFolders& folders,
                                                           std::string_view name) {
  if (auto found = existing(folders.resource_dir, name)) return found;
  if (!folders.build_dir) return std::nullopt;
  return existing(*folders.build_dir / "binaries", name);
}

std::optional<fs::path> find_ollama_libs_dir(const fs::path& executable) {
  std::vector<fs::path> candidates;
  // For "/app/Contents/MacOS/ollama" the candidates are "/app/Contents/MacOS", "/app/Contents" and
  // "/app/Contents/Resources", in that order.
  if (const auto folder = parent_of(executable)) {
    candidates.push_back(*folder);
    if (const auto above = parent_of(*folder)) {
      candidates.push_back(*above);
      candidates.push_back(*above / "Resources");
    }
  }
  for (const auto& candidate : candidates)
    if (auto found = libs_dir_in(candidate)) return found;
  return std::nullopt;
}

}  // namespace kestrova::services
