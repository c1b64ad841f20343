#include "utils/network_drive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

TEST(NetworkDrive, TellsNetworkAndFuseDrivesFromLocalOnesWhateverTheSignOfTheType) {
  struct Case {
    std::string_view name;
    long type;
    bool shared;
  };
  const Case cases[] = {
      {"NFS", 0x6969, true},
      {"FUSE (sshfs, gvfsd-fuse, rclone)", 0x65735546, true},
      // statfs gives CIFS's type as a negative 32-bit number on some systems.
      {"CIFS, as a negative number", static_cast<int32_t>(0xFF534D42u), true},
      {"CIFS, as a positive number", 0xFF534D42L, true},
      {"ext4", 0xEF53, false},
      {"tmpfs", 0x01021994, false},
      {"overlayfs", 0x794C7630, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_network_or_fuse_type(c.type), c.shared);
  }
}

// The lines of /proc/self/mountinfo a desktop shows: the root on ext4, a
// local NTFS disk through ntfs-3g, and shares through sshfs, rclone and
// GNOME's gvfsd-fuse, one with spaces in its mount point.
constexpr std::string_view kMountinfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "40 22 8:17 / /media/ann/Data rw,nosuid shared:40 - fuseblk /dev/sdb1 rw,user_id=0\n"
    "41 22 0:50 / /home/ann/nas rw,nosuid shared:41 - fuse.sshfs ann@nas:/srv rw\n"
    "42 22 0:51 / /home/ann/My\\040Cloud rw,nosuid shared:42 - fuse.rclone remote: rw\n"
    "43 22 0:52 / /run/user/1000/gvfs rw,nosuid shared:43 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "44 22 0:53 / /media/ann/Data/nested rw shared:44 master:2 - tmpfs tmpfs rw\n"
    "45 44 0:54 / /media/ann/Data/nested rw - fuse.sshfs ann@nas:/other rw\n";

TEST(NetworkDrive, FindsTheTypeOfTheMountThatHoldsAFolder) {
  struct Case {
    std::string_view path;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {"/home/ann/Documents", "ext4"},
      {"/media/ann/Data/Kestrova", "fuseblk"},
      {"/media/ann/Data", "fuseblk"},
      // A name that only begins like a mount point is not below it.
      {"/media/ann/Database", "ext4"},
      {"/home/ann/nas/office/library", "fuse.sshfs"},
      {"/home/ann/My Cloud/Kestrova", "fuse.rclone"},
      {"/home/ann/My", "ext4"},
      {"/run/user/1000/gvfs/smb-share:server=nas,share=office", "fuse.gvfsd-fuse"},
      // Mounted over another at the same point: the last one mounted is seen.
      {"/media/ann/Data/nested/x", "fuse.sshfs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mount_type_in(kMountinfo, c.path), c.type);
  }
  EXPECT_EQ(mount_type_in("", "/home"), std::nullopt);
  EXPECT_EQ(mount_type_in("not a mountinfo line\n", "/home"), std::nullopt);
}

}  // namespace
}  // namespace kestrova
