#include "utils/network_drive.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace kestrova
