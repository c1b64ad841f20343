/*
 * Copies the test process's environment into a map, drops the display, session bus and KESTROVA_
 * variables, and points HOME and the three XDG folders inside `home`.
 */
#include "support/program_environment.h"

#include <string_view>

extern char** environ;

namespace kestrova::testing {

platform::Environment program_environment(const std::filesystem::path& home) {
  platform::Environment env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    // emplace keeps the first of two entries with the same name; entries without '=' were skipped
    // above.
    env.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    env.erase(name);
  std::erase_if(env, [](const auto& entry) { return entry.first.starts_with("KESTROVA_"); });
  env["HOME"] = home.string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["XDG_CONFIG_HOME"] = (home / "config").string();
  env["XDG_CACHE_HOME"] = (home / "cache").string();
  return env;
}

}  // namespace kestrova::testing
