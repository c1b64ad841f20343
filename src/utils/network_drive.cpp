#include "utils/network_drive.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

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

}  // namespace

bool is_network_or_fuse_type(long type) {
  // statfs gives the type as a signed long; the magic numbers are 32 bits.
  const unsigned long magic = static_cast<unsigned long>(type) & 0xFFFFFFFFUL;
  return std::find(kNetworkOrFuse.begin(), kNetworkOrFuse.end(), magic) != kNetworkOrFuse.end();
}

bool on_network_or_fuse_drive(const std::filesystem::path& folder) {
  struct statfs info;
  if (::statfs(folder.c_str(), &info) != 0) return false;
  return is_network_or_fuse_type(static_cast<long>(info.f_type));
}

}  // namespace kestrova
