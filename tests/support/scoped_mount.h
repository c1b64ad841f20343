#pragma once
// A small tmpfs mounted on a folder for the life of the object, for tests of
// a full disk or a read-only one. Mounting needs the right to (root, or a
// user namespace); without it `mount_tmpfs` answers nothing and the test
// says so and skips.
#include <filesystem>
#include <memory>
#include <string>

namespace kestrova::testing {

class ScopedMount {
 public:
  // Mounts a tmpfs with `options` (for example "size=256k") on `folder`, made
  // if missing. Answers null when this process may not mount.
  static std::unique_ptr<ScopedMount> mount_tmpfs(const std::filesystem::path& folder,
                                                  const std::string& options);
  ~ScopedMount();  // unmounts (lazily, so an open file cannot keep it)
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  // Makes the mount read-only, keeping what it holds. Throws std::runtime_error.
  void make_read_only();

 private:
  explicit ScopedMount(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace kestrova::testing
