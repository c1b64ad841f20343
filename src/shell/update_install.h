#pragma once
// An installed copy keeps its versions side by side under one root, with
// "current" a relative symbolic link to the one that runs:
//   <root>/versions/<version>/bin/kestrova    <root>/current -> versions/<version>
// An update is unpacked beside the others and "current" is replaced in one
// rename, so a start finds the old version or the new one, never a mix.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::shell {

// The root when `running_executable` (a resolved path) sits in that layout.
std::optional<std::filesystem::path> find_install_root(
    const std::filesystem::path& running_executable);

// What a restart should start: the current version's executable in an
// installed copy (which may be newer than the one running), else `running_executable`.
std::filesystem::path executable_to_restart(const std::filesystem::path& running_executable);

// Unpacks the cpack tarball `package` (one top folder holding "bin/kestrova")
// as versions/<version> under `root` and points "current" at it. Fails with
// CommandError; then "current" is as it was and nothing of the package stays.
void install_update_package(const std::filesystem::path& package, const std::filesystem::path& root,
                            const std::string& version);

// A private folder made inside `parent`, removed with its contents when the object goes.
class ScratchDir {
 public:
  ScratchDir(const std::filesystem::path& parent, const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrova::shell
