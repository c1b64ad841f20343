/*
 * Installs an update beside the existing versions and switches the current link to it. install
 * unpacks the tarball with tar into a scratch folder inside versions and checks that it holds one
 * folder with the executable. It then renames that folder to versions/<version>, syncs the
 * filesystem, and replaces current through a temporary link and a rename. find_install_root and
 * executable_to_restart read the same layout back from an executable path.
 */
#include "shell/update_install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/process.h"
#include "shell/semver.h"
#include "utils/errors.h"
#include "utils/fd.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersionsDir = "versions";
constexpr const char* kCurrentLink = "current";
constexpr const char* kNextLink = ".current.next";
constexpr const char* kExecutable = "bin/kestrova";

void unpack(const fs::path& package, const fs::path& into) {
  const auto run = platform::run_captured(
      {"tar", "-xzf", package.string(), "-C", into.string(), "--no-same-owner"});
  if (run.status.success()) return;
  const std::string& why = run.stderr_bytes;
  // Only the first line of tar's standard error goes into the message.
  throw CommandError("the update package cannot be unpacked: " + why.substr(0, why.find('\n')));
}

// cpack puts the installed tree in one top folder named for the package.
fs::path package_tree(const fs::path& unpacked) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(unpacked)) entries.push_back(entry.path());
  // symlink_status keeps a symbolic link from passing as either the folder or the executable.
  if (entries.size() != 1 || !fs::is_directory(fs::symlink_status(entries[0])) ||
      !fs::is_regular_file(fs::symlink_status(entries[0] / kExecutable)))
    throw CommandError(std::string("the update package does not hold one folder with ") +
                       kExecutable);
  return entries[0];
}

std::optional<fs::path> current_version_dir(const fs::path& root) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(root / kCurrentLink, ec);
  if (ec) return std::nullopt;
  // A relative target is resolved against root, which is how current is written; an absolute
  // target replaces root when appended.
  return (root / target).lexically_normal();
}

// The new version's files reach the disk before "current" may point at them.
void sync_unpacked_files(const fs::path& versions) {
  if (::syncfs(open_folder(versions).get()) != 0) throw IoError::from_errno(errno);
}

// rename(2) replaces the old link in one step; the new one is made beside it first.
void switch_current(const fs::path& root, const fs::path& relative_target) {
  const fs::path next = root / kNextLink;
  // Clears a .current.next left behind by an earlier run that stopped between these steps.
  fs::remove(next);
  fs::create_symlink(relative_target, next);
  fs::rename(next, root / kCurrentLink);
  sync_to_disk(open_folder(root).get());
}

void install(const fs::path& package, const fs::path& root, const std::string& version) {
  const fs::path versions = root / kVersionsDir;
  fs::create_directories(versions);
  // The scratch folder sits inside versions, so the rename below stays within one parent folder;
  // whatever remains in it is removed when it goes out of scope.
  ScratchDir unpacked(versions, ".unpack-");
  unpack(package, unpacked.path());
  const fs::path tree = package_tree(unpacked.path());
  const fs::path destination = versions / version;
  if (fs::exists(fs::symlink_status(destination))) {
    // An existing folder for the same version is replaced unless current points at it.
    if (current_version_dir(root) == destination.lexically_normal())
      throw CommandError("version " + version + " is the one already in use");
    fs::remove_all(destination);
  }
  fs::rename(tree, destination);
  sync_unpacked_files(versions);
  switch_current(root, fs::path(kVersionsDir) / version);
}

}  // namespace

std::optional<fs::path> find_install_root(const fs::path& running_executable) {
  const fs::path bin = running_executable.parent_path();
  // For /opt/k/versions/1.2.0/bin/kestrova, bin is /opt/k/versions/1.2.0/bin, versions is
  // /opt/k/versions and root is /opt/k, which is accepted only if /opt/k/current is a symbolic
  // link.
  const fs::path versions = bin.parent_path().parent_path();
  if (bin.filename() != "bin" || versions.filename() != kVersionsDir) return std::nullopt;
  const fs::path root = versions.parent_path();
  if (!fs::is_symlink(root / kCurrentLink)) return std::nullopt;
  return root;
}

fs::path executable_to_restart(const fs::path& running_executable) {
  const auto root = find_install_root(running_executable);
  // Goes through current, so a restart after an install starts the new version.
  return root ? *root / kCurrentLink / "bin" / running_executable.filename() : running_executable;
}

void install_update_package(const fs::path& package, const fs::path& root,
                            const std::string& version) {
  // A version is also a folder name: the strict form has no "/" and is never "." or "..".
  if (!parse_semver(version)) throw CommandError("not a version: " + version);
  try {
    install(package, root, version);
  } catch (const fs::filesystem_error& e) {
    throw CommandError("the update cannot be installed: " + io_error_to_message(e.code()));
  }
}

ScratchDir::ScratchDir(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
  if (!::mkdtemp(pattern.data())) throw IoError::from_errno(errno);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace kestrova::shell
