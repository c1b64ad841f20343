/*
 * Finds the running executable through the system (the dyld call on macOS, the /proc/self/exe link
 * elsewhere) and derives its folder and the resource folder from it. An absolute path in the
 * environment variable wins over that derivation. Any step the system cannot answer gives none
 * rather than a guess.
 */
#include "platform/program_location.h"

#include <cstdlib>
#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <vector>
#endif

namespace kestrova::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> executable_path() {
#ifdef __APPLE__
  uint32_t size = 0;
  // A first call with no buffer only sets `size` to the length needed, so the second call fits.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size);
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  std::error_code ec;
  auto path = fs::canonical(buffer.data(), ec);
#else
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
#endif
  if (ec) return std::nullopt;
  return path;
}

}  // namespace

std::optional<fs::path> executable_dir() {
  const auto path = executable_path();
  if (!path || !path->has_parent_path()) return std::nullopt;
  return path->parent_path();
}

std::optional<fs::path> resource_dir() {
  if (const char* value = std::getenv("KESTROVA_RESOURCE_DIR")) {
    fs::path folder(value);
    // A relative value is ignored, and the executable's location is used instead.
    if (folder.is_absolute()) return folder;
  }
  const auto exe_dir = executable_dir();
  if (!exe_dir) return std::nullopt;
#ifdef __APPLE__
  return exe_dir->parent_path() / "Resources";
#else
  return exe_dir->parent_path() / "lib" / "kestrova";
#endif
}

}  // namespace kestrova::platform
