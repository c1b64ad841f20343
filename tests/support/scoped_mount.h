#pragma once
// File systems a test mounts over its own folders, to meet a read-only or a
// full disk for real. The mounts live in a mount namespace of the test
// process's own, so none is ever seen by, or left to, the rest of the system.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::testing {

class ScopedMount {
 public:
  // `folder` itself, mounted over itself read-only.
  static ScopedMount read_only(const std::filesystem::path& folder);
  // An empty file system of `bytes` in memory over the existing `folder`.
  static ScopedMount small_disk(const std::filesystem::path& folder, std::size_t bytes);
  // An empty ext4 file system of `bytes` with 1 KiB blocks and no blocks kept
  // for root, in the file `image` on a loop device, over the existing
  // `folder`: a write into a hole of a file takes one block, not a page, as on
  // the small disks that mkfs gives 1 KiB blocks. `image` is removed on unmount.
  static ScopedMount small_block_disk(const std::filesystem::path& folder,
                                      const std::filesystem::path& image, std::size_t bytes);

  ~ScopedMount();  // unmounts
  ScopedMount(ScopedMount&& other) noexcept;
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  ScopedMount& operator=(ScopedMount&&) = delete;

  // Empty when the mount was made; else why the process may not mount
  // (for GTEST_SKIP).
  const std::string& unavailable() const { return unavailable_; }
  // Unmounts now; the folder shows what lies beneath again.
  void unmount();
  // Makes the mount read-only, keeping what it holds. Throws std::runtime_error.
  void make_read_only();

 private:
  ScopedMount() = default;

  std::filesystem::path folder_;
  std::filesystem::path image_;  // of a block disk; empty otherwise
  bool mounted_ = false;
  std::string unavailable_;
};

}  // namespace kestrova::testing
