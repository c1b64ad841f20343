#pragma once
// Finding the executables and resources shipped with the program: the model
// server, its runtime libraries and the sidecar. Every finder answers a path
// that exists, or none.
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrova::services {

inline constexpr std::string_view kOllamaExecutable = "ollama";
inline constexpr std::string_view kSidecarExecutable = "kestrova-sidecar";

// Where to look; any folder may be unknown.
struct ResourceFolders {
  std::optional<std::filesystem::path> executable_dir;  // beside the running program
  std::optional<std::filesystem::path> resource_dir;    // the application's resources
  std::optional<std::filesystem::path> build_dir;       // the build folder, for development

  // The folders of the running program; `build_dir` is the one it was built in.
  static ResourceFolders of_this_program();
};

// `name` beside the running executable, else in the resource folder.
std::optional<std::filesystem::path> resolve_resource_executable(const ResourceFolders& folders,
                                                                 std::string_view name);

// `name` in the resource folder, else in the build folder's "binaries".
std::optional<std::filesystem::path> resolve_resource_with_dev_fallback(
    const ResourceFolders& folders, std::string_view name);

// The first folder named "ollama-libs-*" beside `executable`, in the folder
// above it, or in that folder's "Resources", in that order; folders that
// cannot be listed are passed over.
std::optional<std::filesystem::path> find_ollama_libs_dir(const std::filesystem::path& executable);

}  // namespace kestrova::services
