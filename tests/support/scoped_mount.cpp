#include "support/scoped_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kestrova::testing {
namespace {

// Once per process: a private copy of the mount table, whose changes never
// propagate back. Empty on success, else the reason it cannot be had.
const std::string& own_mount_namespace() {
  static const std::string reason = [] {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of its own: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts cannot be made private: ") + std::strerror(errno);
    return std::string();
  }();
  return reason;
}

std::string mount_failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

ScopedMount ScopedMount::read_only(const std::filesystem::path& folder) {
  ScopedMount m;
  m.folder_ = folder;
  m.unavailable_ = own_mount_namespace();
  if (!m.unavailable_.empty()) return m;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.unavailable_ = mount_failure("bind mount");
    return m;
  }
  m.mounted_ = true;
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    m.unavailable_ = mount_failure("read-only remount");
    m.unmount();
  }
  return m;
}

ScopedMount ScopedMount::small_disk(const std::filesystem::path& folder, std::size_t bytes) {
  ScopedMount m;
  m.folder_ = folder;
  m.unavailable_ = own_mount_namespace();
  if (!m.unavailable_.empty()) return m;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m.unavailable_ = mount_failure("tmpfs mount");
    return m;
  }
  m.mounted_ = true;
  return m;
}

ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : folder_(std::move(other.folder_)),
      mounted_(std::exchange(other.mounted_, false)),
      unavailable_(std::move(other.unavailable_)) {}

ScopedMount::~ScopedMount() { unmount(); }

void ScopedMount::unmount() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  mounted_ = false;
}

void ScopedMount::make_read_only() {
  if (!mounted_) throw std::runtime_error("nothing is mounted on " + folder_.string());
  // A bind mount keeps its read-only flag apart from the file system beneath.
  if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0 &&
      ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    throw std::runtime_error(mount_failure("read-only remount"));
}

}  // namespace kestrova::testing
