#include "support/fat_like_drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrova::testing {
namespace fs = std::filesystem;
namespace {

std::string folded(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(out);
  return out;
}

class Drive {
 public:
  Drive(fs::path folder, DriveRules rules) : folder_(std::move(folder)), rules_(std::move(rules)) {}

  const DriveRules& rules() const { return rules_; }
  // Held through each call: a name is looked up and made in one step, as on a drive.
  std::mutex& turn() const { return turn_; }

  bool holds(const fs::path& path) const {
    const std::string text = path.lexically_normal().string();
    const std::string top = folder_.lexically_normal().string();
    return text.size() > top.size() && text.starts_with(top) && text[top.size()] == '/';
  }

  // The entry the drive means by `path`, or none (errno EINVAL) for a name it refuses.
  std::optional<fs::path> entry(const fs::path& path) const {
    if (!holds(path)) return path;
    std::string name = path.filename().string();
    if (name.find_first_of(rules_.refused_characters) != std::string::npos) {
      errno = EINVAL;
      return std::nullopt;
    }
    if (rules_.drop_trailing_dots) {
      while (name.size() > 1 && name.back() == '.') name.pop_back();
    }
    if (rules_.fold_case) {
      std::error_code ec;
      for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
           it.increment(ec)) {
        const std::string listed = it->path().filename().string();
        if (folded(listed) == folded(name)) name = listed;
      }
    }
    return path.parent_path() / name;
  }

 private:
  fs::path folder_;
  DriveRules rules_;
  mutable std::mutex turn_;
};

int fail(int err) {
  errno = err;
  return -1;
}

fs::path folder_path(int folder) {
  return fs::read_symlink("/proc/self/fd/" + std::to_string(folder));
}

NamingCalls drive_calls(fs::path folder, DriveRules rules) {
  const auto drive = std::make_shared<const Drive>(std::move(folder), std::move(rules));
  const NamingCalls& system = system_naming_calls();
  NamingCalls calls;
  calls.rename_noreplace = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    if (drive->holds(to) && !drive->rules().no_replace_renames) return fail(EINVAL);
    const auto target = drive->entry(to);
    return target ? system.rename_noreplace(from, target->c_str()) : -1;
  };
  calls.rename = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    const auto target = drive->entry(to);
    return target ? system.rename(from, target->c_str()) : -1;
  };
  calls.link = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    if (drive->holds(to) && !drive->rules().links) return fail(EPERM);
    const auto target = drive->entry(to);
    return target ? system.link(from, target->c_str()) : -1;
  };
  calls.open_below = [drive, &system](int folder, const char* relative, int flags, mode_t mode) {
    const std::lock_guard lock(drive->turn());
    const fs::path path = folder_path(folder) / relative;
    if (!drive->holds(path)) return system.open_below(folder, relative, flags, mode);
    const auto target = drive->entry(path);
    return target ? ::open(target->c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode) : -1;
  };
  calls.lstat = [drive, &system](const char* path, struct stat* st) {
    const std::lock_guard lock(drive->turn());
    const auto target = drive->entry(path);
    return target ? system.lstat(target->c_str(), st) : fail(ENOENT);
  };
  return calls;
}

}  // namespace

FatLikeDrive::FatLikeDrive(fs::path folder, DriveRules rules)
    : calls_(drive_calls(std::move(folder), std::move(rules))) {}

}  // namespace kestrova::testing
