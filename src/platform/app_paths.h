#pragma once
// Where the program keeps its own files on this machine.
#include <filesystem>
#include <string_view>

namespace kestrova::platform {

inline constexpr std::string_view kBundleIdentifier = "com.kestrova.app";

// The application-data folder: the user's application-support folder joined
// with the bundle identifier ($XDG_DATA_HOME, else $HOME/.local/share on Linux;
// $HOME/Library/Application Support on macOS). Only resolves, never creates.
// Throws Error when the environment names no absolute folder to start from.
std::filesystem::path app_data_dir();

}  // namespace kestrova::platform
