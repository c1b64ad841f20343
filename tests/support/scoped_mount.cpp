#include "support/scoped_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrova::testing {

std::unique_ptr<ScopedMount> ScopedMount::mount_tmpfs(const std::filesystem::path& folder,
                                                      const std::string& options) {
  std::filesystem::create_directories(folder);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
  return std::unique_ptr<ScopedMount>(new ScopedMount(folder));
}

ScopedMount::~ScopedMount() { ::umount2(folder_.c_str(), MNT_DETACH); }

void ScopedMount::make_read_only() {
  if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    throw std::runtime_error(std::string("cannot make the mount read-only: ") +
                             std::strerror(errno));
}

}  // namespace kestrova::testing
