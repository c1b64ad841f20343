#include "utils/network_drive.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace kestrova {

namespace {

// Those <linux/magic.h> lacks: CIFS, SMB2, Ceph, Coda, OCFS2, GFS2, Lustre and FUSE.
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr unsigned long kCephMagic = 0x00C36400;
constexpr unsigned long kCodaMagic = 0x73757245;
constexpr unsigned long kOcfs2Magic = 0x7461636F;
constexpr unsigned long kGfs2Magic = 0x01161970;
constexpr unsigned long kLustreMagic = 0x0BD00BD0;
constexpr unsigned long kFuseMagic = 0x65735546;

constexpr std::array<unsigned long, 13> kNetworkOrFuse = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, kCifsMagic, kSmb2Magic, kCephMagic,
    AFS_SUPER_MAGIC, AFS_FS_MAGIC,    V9FS_MAGIC, kCodaMagic, kOcfs2Magic,
    kGfs2Magic,      kLustreMagic,    kFuseMagic};

// The statfs magic of the drive that holds `folder`.
std::optional<unsigned long> drive_magic(const std::filesystem::path& folder) {
  struct statfs info;
  if (::statfs(folder.c_str(), &info) != 0) return std::nullopt;
  // statfs gives the type as a signed long; the magic numbers are 32 bits.
  return static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
}

// A mount point as mountinfo writes it: space, tab, newline and backslash
// as three octal digits after a backslash ("\040").
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                       std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                   [](char c) { return c >= '0' && c <= '7'; });
    if (!octal) {
      out += field[i];
      continue;
    }
    out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                             (field[i + 3] - '0'));
    i += 3;
  }
  return out;
}

// Whether `mount_point` is `path` or a folder above it, component by component.
bool holds(const std::filesystem::path& mount_point, const std::filesystem::path& path) {
  const auto [m, p] =
      std::mismatch(mount_point.begin(), mount_point.end(), path.begin(), path.end());
  // A trailing separator ends a path with an empty component.
  return m == mount_point.end() || (std::next(m) == mount_point.end() && m->empty());
}

std::string read_mountinfo() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool is_network_or_fuse_type(long type) {
  const unsigned long magic = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
  return std::find(kNetworkOrFuse.begin(), kNetworkOrFuse.end(), magic) != kNetworkOrFuse.end();
}

bool on_network_or_fuse_drive(const std::filesystem::path& folder) {
  const auto magic = drive_magic(folder);
  return magic && is_network_or_fuse_type(static_cast<long>(*magic));
}

bool on_network_drive(const std::filesystem::path& folder) {
  const auto magic = drive_magic(folder);
  if (!magic || !is_network_or_fuse_type(static_cast<long>(*magic))) return false;
  if (*magic != kFuseMagic) return true;
  std::error_code ec;
  const auto real = std::filesystem::canonical(folder, ec);
  if (ec) return true;
  // A FUSE drive that cannot be told apart is counted as a share.
  return mount_type_in(read_mountinfo(), real) != "fuseblk";
}

std::optional<std::string> mount_type_in(std::string_view mountinfo,
                                         const std::filesystem::path& real_path) {
  std::optional<std::string> type;
  std::size_t longest = 0;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    // "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext3 /dev/root rw"
    std::istringstream fields(line);
    std::vector<std::string> before;
    std::string field;
    while (fields >> field && field != "-") before.push_back(field);
    std::string fs_type;
    if (before.size() < 5 || !(fields >> fs_type)) continue;
    const std::string mount_point = unescaped(before[4]);
    if (!holds(mount_point, real_path) || mount_point.size() < longest) continue;
    longest = mount_point.size();
    type = fs_type;
  }
  return type;
}

}  // namespace kestrova
