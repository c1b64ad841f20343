/*
 * Makes test mounts inside a mount namespace the process enters once: a read-only bind of a folder
 * over itself, a tmpfs of a given size, or an ext4 image file made by mkfs.ext4 and mounted
 * through a free loop device. Failures are not thrown: the reason goes into unavailable_, any
 * partial mount is undone and the object still returns, so a test can skip. unmount, also run by
 * the destructor, detaches the mount and deletes a block disk's image.
 */
#include "support/scoped_mount.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "utils/fd.h"

namespace kestrova::testing {
namespace {

// Once per process: a private copy of the mount table, whose changes never
// propagate back. Empty on success, else the reason it cannot be had.
const std::string& own_mount_namespace() {
  // A static local runs its initializer once, so every later call returns the first outcome, a
  // failure included.
  static const std::string reason = [] {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // Making every mount private stops the mounts made here from propagating back to the namespace
    // the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts cannot be made private: ") + std::strerror(errno);
    return std::string();
  }();
  return reason;
}

std::string mount_failure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Empty when mkfs made the file system, else why not.
std::string make_ext4_with_small_blocks(const std::filesystem::path& image, std::size_t bytes) {
  {
    // The inner scope closes the image before mkfs opens it; ftruncate makes the file `bytes` long
    // without writing its blocks.
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return mount_failure("disk image");
    const UniqueFd file(fd);
    if (::ftruncate(file.get(), static_cast<off_t>(bytes)) != 0) return mount_failure("disk image");
  }
  // -b 1024 gives 1 KiB blocks and -m 0 keeps no blocks reserved for root, so all of the space can
  // be filled; -F lets mkfs work on a regular file.
  std::vector<std::string> words = {"mkfs.ext4", "-q", "-F", "-b",
                                    "1024",      "-m", "0",  image.string()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return "mkfs.ext4 cannot be run";
  int status = 0;
  // A wait cut short by a signal is retried; any other error is reported.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return mount_failure("waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "mkfs.ext4 failed";
  return {};
}

// A free loop device bound to `image`, which lets go of it once it is
// unmounted (or the process ends) after `device_fd` closes. Empty when one was
// had, else why not.
std::string attach_loop_device(const std::filesystem::path& image, std::string& device,
                               std::optional<UniqueFd>& device_fd) {
  const int control_fd = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control_fd < 0) return mount_failure("/dev/loop-control");
  const UniqueFd control(control_fd);
  // Asks the kernel for the number of an unused loop device: 3 gives /dev/loop3.
  const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
  if (number < 0) return mount_failure("no free loop device");
  device = "/dev/loop" + std::to_string(number);
  const int loop_fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (loop_fd < 0) return mount_failure(device.c_str());
  // Held open until mounted: the device lets go of its file at its last close.
  const UniqueFd& loop = device_fd.emplace(loop_fd);
  const int image_fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (image_fd < 0) return mount_failure("disk image");
  const UniqueFd backing(image_fd);
  // The loop device keeps its own reference to the image, so `backing` can close when this
  // function returns.
  if (::ioctl(loop.get(), LOOP_SET_FD, backing.get()) != 0) return mount_failure("LOOP_SET_FD");
  loop_info64 info{};
  // Autoclear detaches the device once its last user is gone, so no loop device outlives the
  // mount.
  info.lo_flags = LO_FLAGS_AUTOCLEAR;
  if (::ioctl(loop.get(), LOOP_SET_STATUS64, &info) != 0) {
    const std::string reason = mount_failure("LOOP_SET_STATUS64");
    ::ioctl(loop.get(), LOOP_CLR_FD, 0);
    return reason;
  }
  return {};
}

}  // namespace

ScopedMount ScopedMount::read_only(const std::filesystem::path& folder) {
  ScopedMount m;
  m.folder_ = folder;
  m.unavailable_ = own_mount_namespace();
  if (!m.unavailable_.empty()) return m;
  // The bind mount by itself stays writable; only the remount below makes it read-only.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.unavailable_ = mount_failure("bind mount");
    return m;
  }
  m.mounted_ = true;
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    m.unavailable_ = mount_failure("read-only remount");
    // Undoes the bind so that a failed call leaves the folder as it was.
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

ScopedMount ScopedMount::small_block_disk(const std::filesystem::path& folder,
                                          const std::filesystem::path& image, std::size_t bytes) {
  ScopedMount m;
  m.folder_ = folder;
  m.unavailable_ = own_mount_namespace();
  if (!m.unavailable_.empty()) return m;
  // Set before mkfs runs, so unmount deletes the image after a failure at any later step.
  m.image_ = image;
  m.unavailable_ = make_ext4_with_small_blocks(image, bytes);
  std::string device;
  // Closes when this function returns, after the mount holds the device, so autoclear then ties
  // the loop device to the mount.
  std::optional<UniqueFd> device_fd;
  if (m.unavailable_.empty()) m.unavailable_ = attach_loop_device(image, device, device_fd);
  if (m.unavailable_.empty() && ::mount(device.c_str(), folder.c_str(), "ext4", 0, nullptr) != 0)
    m.unavailable_ = mount_failure("ext4 mount");
  m.mounted_ = m.unavailable_.empty();
  // With nothing mounted, this only deletes the image file.
  if (!m.mounted_) m.unmount();
  return m;
}

// The moved-from object ends with mounted_ false, so its destructor does not unmount the folder.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : folder_(std::move(other.folder_)),
      image_(std::move(other.image_)),
      mounted_(std::exchange(other.mounted_, false)),
      unavailable_(std::move(other.unavailable_)) {}

ScopedMount::~ScopedMount() { unmount(); }

void ScopedMount::unmount() {
  // MNT_DETACH unmounts lazily, so files still open beneath the folder do not make the call fail.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  mounted_ = false;
  std::error_code ignored;
  if (!image_.empty()) std::filesystem::remove(image_, ignored);
  image_.clear();
}

// Tries the plain remount first, which suits the tmpfs and ext4 disks, then the bind form that a
// read_only mount needs; throws only when both fail.
void ScopedMount::make_read_only() {
  if (!mounted_) throw std::runtime_error("nothing is mounted on " + folder_.string());
  // A bind mount keeps its read-only flag apart from the file system beneath.
  if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0 &&
      ::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    throw std::runtime_error(mount_failure("read-only remount"));
}

}  // namespace kestrova::testing
