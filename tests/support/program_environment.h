#pragma once
// The environment end-to-end tests start `kestrova` with: ours, without a
// display, a session bus or any KESTROVA_ variable, and with every per-user
// folder (home, data, configuration, cache) inside `home`.
#include <filesystem>

#include "platform/process.h"

namespace kestrova::testing {

platform::Environment program_environment(const std::filesystem::path& home);

}  // namespace kestrova::testing
