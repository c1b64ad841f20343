/*
 * Replaces the process's naming calls with wrappers that apply a DriveRules set to each path below
 * one folder and pass other paths to the system's calls. Each wrapper takes the drive's mutex, may
 * wait and then fail as a cut link, and maps the given name to the entry the drive would use, by
 * case folding, dropped trailing dots, refused characters or Samba-style mangling. Only then does
 * it call the system on that entry. All wrappers share one Drive through a shared_ptr, and
 * FatLikeDrive keeps the replacement in place while it lives.
 */
#include "support/fat_like_drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova::testing {
namespace fs = std::filesystem;
namespace {

// Unicode case folding, so names differing only in letter case, non-ASCII letters included,
// compare equal.
std::string folded(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(name).foldCase().toUTF8String(out);
  return out;
}

// Whether Windows cannot hold `name`, so that Samba shows it only mangled.
bool windows_cannot_hold(const std::string& name) {
  // "con.txt" has base "con" and gives true, while "conference.txt" has base "conference" and
  // gives false; a trailing dot or space always gives true.
  if (name.empty() || name.back() == '.' || name.back() == ' ') return true;
  std::string base = name.substr(0, name.find('.'));
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == "con" || base == "aux" || base == "nul" || base == "prn";
}

// The open flags of each descriptor this process holds on `path`.
std::vector<int> open_flags_of(const fs::path& path) {
  const fs::path wanted = fs::absolute(path).lexically_normal();
  std::vector<int> flags;
  std::error_code ec;
  // An error while listing just ends the scan, and a descriptor whose link cannot be read is
  // skipped.
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(it->path(), link_ec) != wanted || link_ec) continue;
    std::ifstream info("/proc/self/fdinfo/" + it->path().filename().string());
    for (std::string key; info >> key;) {
      if (key != "flags:") continue;
      std::string octal;
      info >> octal;
      // fdinfo prints the flags in octal, hence base 8; callers test the access mode in them.
      flags.push_back(std::stoi(octal, nullptr, 8));
      break;
    }
  }
  return flags;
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
    // Only paths strictly below the folder count. The '/' check excludes the folder itself and a
    // sibling such as "/tmp/ab" for folder "/tmp/a".
    return text.size() > top.size() && text.starts_with(top) && text[top.size()] == '/';
  }

  // Whether a call below the folder meets a cut link, once it has waited its delay.
  bool cut(const fs::path& path, std::string_view call) const {
    if (!holds(path)) return false;
    // The delay applies only below the folder and comes before the cut check, so a cut call is
    // slow too.
    if (rules_.call_delay.count() > 0) std::this_thread::sleep_for(rules_.call_delay);
    return rules_.cut_off && rules_.cut_off(call);
  }

  // The entry the drive means by `path` when looking it up, or none (errno
  // EINVAL) for a name it refuses.
  std::optional<fs::path> entry(const fs::path& path) const {
    // Outside the folder the name is used unchanged.
    if (!holds(path)) return path;
    std::string name = path.filename().string();
    if (name.find_first_of(rules_.refused_characters) != std::string::npos) {
      errno = EINVAL;
      return std::nullopt;
    }
    // At least one character is kept: "." stays "." while "minutes.." becomes "minutes".
    if (rules_.drop_trailing_dots) {
      while (name.size() > 1 && name.back() == '.') name.pop_back();
    }
    // A matching listed entry replaces the given spelling. With no match the given name is kept,
    // and with several matches the last one listed wins.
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

  // The entry the drive makes for a new name `path`.
  std::optional<fs::path> made_entry(const fs::path& path) const {
    const std::string name = path.filename().string();
    // Mangling applies only to names below the folder that Windows cannot hold; any other name
    // gets the lookup mapping, refused characters included.
    if (!holds(path) || !rules_.mangle_windows_names || !windows_cannot_hold(name))
      return entry(path);
    // The stem keeps up to six letters or digits, uppercased. "minutes." gives "MINUTE", then
    // "MINUTE~1", or "MINUTE~2" if that exists.
    std::string stem;
    for (const char c : name) {
      if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < 6)
        stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (int n = 1;; ++n) {
      const fs::path mangled = path.parent_path() / (stem + "~" + std::to_string(n));
      std::error_code ec;
      // `symlink_status` makes a dangling link count as taken; an error reads as a free name.
      if (!fs::exists(fs::symlink_status(mangled, ec))) return mangled;
    }
  }

  // Where the unlink of an open file puts it.
  fs::path hidden_name(const fs::path& path) const {
    char name[32];
    // The counter is mutable so a const Drive can number hidden names; it is bumped only inside
    // the unlink wrapper, under `turn_`.
    std::snprintf(name, sizeof name, ".fuse_hidden%016x", ++hidden_count_);
    return path.parent_path() / name;
  }

 private:
  fs::path folder_;
  DriveRules rules_;
  mutable std::mutex turn_;
  mutable unsigned hidden_count_ = 0;
};

// Sets errno and returns -1, the failure convention of the calls being replaced.
int fail(int err) {
  errno = err;
  return -1;
}

fs::path folder_path(int folder) {
  // Resolves a descriptor's path through /proc; for fchmod the descriptor is a file, not a folder.
  return fs::read_symlink("/proc/self/fd/" + std::to_string(folder));
}

NamingCalls drive_calls(fs::path folder, DriveRules rules) {
  // Each wrapper keeps the drive alive through its own copy of this pointer.
  const auto drive = std::make_shared<const Drive>(std::move(folder), std::move(rules));
  const NamingCalls& system = system_naming_calls();
  NamingCalls calls;
  calls.rename_noreplace = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(to, "rename_noreplace")) return fail(EIO);
    // After the cut check, a no-replace rename into the folder fails with EINVAL unless the rule
    // allows it.
    if (drive->holds(to) && !drive->rules().no_replace_renames) return fail(EINVAL);
    const auto target = drive->made_entry(to);
    // A refused name leaves errno EINVAL from `entry`, and -1 is returned with it.
    return target ? system.rename_noreplace(from, target->c_str()) : -1;
  };
  calls.rename = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(to, "rename")) return fail(EIO);
    const auto target = drive->made_entry(to);
    return target ? system.rename(from, target->c_str()) : -1;
  };
  calls.link = [drive, &system](const char* from, const char* to) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(to, "link")) return fail(EIO);
    // A hard link into the folder fails with EPERM unless `links` is set.
    if (drive->holds(to) && !drive->rules().links) return fail(EPERM);
    const auto target = drive->made_entry(to);
    return target ? system.link(from, target->c_str()) : -1;
  };
  calls.open_below = [drive, &system](int folder, const char* relative, int flags, mode_t mode) {
    const std::lock_guard lock(drive->turn());
    const fs::path path = folder_path(folder) / relative;
    // Outside the folder the call goes to the system untouched, before any cut check or delay.
    if (!drive->holds(path)) return system.open_below(folder, relative, flags, mode);
    if (drive->cut(path, "open_below")) return fail(EIO);
    // Creating takes the made name, so a mangled name is used; opening an existing file takes the
    // lookup name.
    const auto target = (flags & O_CREAT) ? drive->made_entry(path) : drive->entry(path);
    // Opens the mapped absolute path directly rather than relative to the folder descriptor,
    // adding O_NOFOLLOW and O_CLOEXEC.
    return target ? ::open(target->c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode) : -1;
  };
  calls.lstat = [drive, &system](const char* path, struct stat* st) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(path, "lstat")) return fail(EIO);
    const auto target = drive->entry(path);
    // A refused name answers ENOENT here rather than EINVAL.
    if (!target) return fail(ENOENT);
    const int answer = system.lstat(target->c_str(), st);
    if (answer == 0 && drive->holds(path) && drive->rules().fuse_without_inodes)
      st->st_ino = std::hash<std::string>()(target->string());
    return answer;
  };
  calls.unlink = [drive, &system](const char* path) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(path, "unlink")) return fail(EIO);
    const auto target = drive->entry(path);
    if (!target) return -1;
    // A file this process holds open is renamed to a hidden name instead of removed, so it still
    // shows in the folder's listing.
    if (drive->holds(path) && drive->rules().fuse_without_inodes && !open_flags_of(*target).empty())
      return system.rename(target->c_str(), drive->hidden_name(*target).c_str());
    return system.unlink(target->c_str());
  };
  calls.fchmod = [drive, &system](int fd, mode_t mode) {
    const std::lock_guard lock(drive->turn());
    const fs::path path = folder_path(fd);
    if (drive->cut(path, "fchmod")) return fail(EIO);
    // A `refused_fchmod` of 0 lets fchmod through.
    if (drive->holds(path) && drive->rules().refused_fchmod != 0)
      return fail(drive->rules().refused_fchmod);
    return system.fchmod(fd, mode);
  };
  calls.open_for_reading = [drive, &system](const char* path) {
    const std::lock_guard lock(drive->turn());
    if (drive->cut(path, "open_for_reading")) return fail(EIO);
    const auto target = drive->entry(path);
    if (!target) return -1;
    // Any descriptor of this process that holds the file open for writing or for reading and
    // writing makes this open fail.
    if (drive->holds(path) && drive->rules().no_read_while_writing) {
      for (const int flags : open_flags_of(*target)) {
        // Answered as rclone answers it, once it has given up waiting for the writer.
        if ((flags & O_ACCMODE) != O_RDONLY) return fail(ENOENT);
      }
    }
    return system.open_for_reading(target->c_str());
  };
  return calls;
}

}  // namespace

// Each share's rules start from the defaults, so none has no-replace renames, case folding or
// mangling.
std::vector<NetworkShare> network_shares() {
  return {
      {"sshfs", DriveRules().with_links().like_fuse_without_inodes()},
      {"sshfs without links", DriveRules().like_fuse_without_inodes()},
      {"GNOME's SMB mount", DriveRules().refusing_fchmod(EOPNOTSUPP)},
      {"a share refusing modes with EPERM", DriveRules().refusing_fchmod(EPERM)},
      {"rclone, default cache mode", DriveRules().reading_nothing_open_for_writing()},
  };
}

std::vector<AnyDrive> system_disk_and_network_shares() {
  // The std::nullopt rules mark the system disk: no drive rules apply there.
  std::vector<AnyDrive> drives = {{"the system disk", std::nullopt}};
  for (auto& share : network_shares()) drives.push_back({share.name, std::move(share.rules)});
  return drives;
}

// The naming calls stay replaced for as long as `calls_` lives.
FatLikeDrive::FatLikeDrive(fs::path folder, DriveRules rules)
    : calls_(drive_calls(std::move(folder), std::move(rules))) {}

}  // namespace kestrova::testing
