#include "platform/app_paths.h"

#include <cstdlib>
#include <optional>

#include "utils/errors.h"

namespace kestrova::platform {

namespace {

// A relative value would make the folder depend on the working folder, so it
// counts as unset, as the XDG base-directory rules ask.
std::optional<std::filesystem::path> absolute_folder_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || *value == '\0') return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::filesystem::path app_data_dir() {
#ifdef __APPLE__
  const auto home = absolute_folder_from("HOME");
  if (!home)
    throw Error("Cannot resolve the application-data folder: HOME is not set to an absolute path");
  return *home / "Library" / "Application Support" / kBundleIdentifier;
#else
  if (const auto data_home = absolute_folder_from("XDG_DATA_HOME"))
    return *data_home / kBundleIdentifier;
  if (const auto home = absolute_folder_from("HOME"))
    return *home / ".local" / "share" / kBundleIdentifier;
  throw Error(
      "Cannot resolve the application-data folder: neither XDG_DATA_HOME nor HOME is set to an "
      "absolute path");
#endif
}

}  // namespace kestrova::platform
