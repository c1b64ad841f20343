#pragma once
// A drive of the FAT kind (or a FUSE drive, a network share) played below a
// folder of the system disk, through the calls that give files their names:
// while it lives, names placed below `folder` meet the rules asked for, and
// lookups there find a file by any name the drive takes for its own.
// Everything outside `folder` keeps the system's rules.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/naming_calls.h"

namespace kestrova::testing {

// Neither no-replace renames nor links, and names kept as given, unless a
// rule says otherwise.
struct DriveRules {
  bool no_replace_renames = false;  // else renameat2(RENAME_NOREPLACE) fails with EINVAL
  bool links = false;               // else link(2) fails with EPERM
  bool fold_case = false;           // names equal but for case are one name
  bool drop_trailing_dots = false;  // "minutes." is stored, and found, as "minutes"
  std::string refused_characters;   // a name with one of them fails with EINVAL
  // FUSE without inode numbers of its own (sshfs): lstat gives a number made
  // of the path, and the unlink of a file this process holds open renames it
  // to a hidden ".fuse_hidden…" name instead.
  bool fuse_without_inodes = false;
  int refused_fchmod = 0;  // fchmod fails with this errno (GNOME's SMB mounts: EOPNOTSUPP)
  // rclone's default cache mode: a file open for writing here cannot be opened for reading.
  bool no_read_while_writing = false;
  // Samba's mangled names: a name Windows cannot hold (a trailing dot or
  // space, a device name such as "con.txt") is created as "FACTUR~1", and
  // the name given then answers ENOENT.
  bool mangle_windows_names = false;
  // Asked before each call below the folder, with the call's name ("lstat",
  // "unlink", ...): true fails the call with EIO, as a drive whose link is cut.
  std::function<bool(std::string_view call)> cut_off;
  // What each call below the folder waits, as over a slow link.
  std::chrono::microseconds call_delay{0};

  DriveRules with_no_replace_renames() const { return with(&DriveRules::no_replace_renames); }
  DriveRules with_links() const { return with(&DriveRules::links); }
  DriveRules folding_case() const { return with(&DriveRules::fold_case); }
  DriveRules dropping_trailing_dots() const { return with(&DriveRules::drop_trailing_dots); }
  DriveRules refusing(std::string characters) const {
    DriveRules rules = *this;
    rules.refused_characters = std::move(characters);
    return rules;
  }
  DriveRules like_fuse_without_inodes() const { return with(&DriveRules::fuse_without_inodes); }
  DriveRules refusing_fchmod(int err) const {
    DriveRules rules = *this;
    rules.refused_fchmod = err;
    return rules;
  }
  DriveRules reading_nothing_open_for_writing() const {
    return with(&DriveRules::no_read_while_writing);
  }
  DriveRules mangling_windows_names() const { return with(&DriveRules::mangle_windows_names); }
  DriveRules delaying_each_call(std::chrono::microseconds delay) const {
    DriveRules rules = *this;
    rules.call_delay = delay;
    return rules;
  }
  DriveRules cut_off_when(std::function<bool(std::string_view call)> cut) const {
    DriveRules rules = *this;
    rules.cut_off = std::move(cut);
    return rules;
  }

 private:
  DriveRules with(bool DriveRules::*rule) const {
    DriveRules rules = *this;
    rules.*rule = true;
    return rules;
  }
};

// The network shares of a small office as a placed file meets them: sshfs
// (links, but no no-replace renames, and FUSE without inode numbers of its
// own), sshfs with `disable_hardlink`, GNOME's SMB mount (no links, no
// modes), and rclone's default cache mode (no links, no reading a file still
// open for writing).
struct NetworkShare {
  std::string name;
  DriveRules rules;
};
std::vector<NetworkShare> network_shares();

// The system disk (no rules of a drive in place) first, then each network
// share: what a recovery must handle alike.
struct AnyDrive {
  std::string name;
  std::optional<DriveRules> rules;
};
std::vector<AnyDrive> system_disk_and_network_shares();

class FatLikeDrive {
 public:
  FatLikeDrive(std::filesystem::path folder, DriveRules rules);

 private:
  ScopedNamingCalls calls_;
};

}  // namespace kestrova::testing
