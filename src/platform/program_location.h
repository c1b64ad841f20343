#pragma once
// Where the running program and the files shipped with it are. Only resolves
// paths; nothing is created or checked.
#include <filesystem>
#include <optional>

namespace kestrova::platform {

// The folder that holds the running executable; none when the system cannot tell.
std::optional<std::filesystem::path> executable_dir();

// The application's resource folder: KESTROVA_RESOURCE_DIR when it holds an
// absolute path (relocated installs, tests), else next to the executable's
// folder: "../Resources" on macOS, "../lib/kestrova" elsewhere.
std::optional<std::filesystem::path> resource_dir();

}  // namespace kestrova::platform
