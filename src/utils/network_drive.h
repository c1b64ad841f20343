#pragma once
// Whether a folder lies on a network share or a FUSE drive (sshfs, GNOME's
// SMB mounts, rclone), where another computer may open the same files and
// locks may not reach it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Whether a file system of the statfs type `type` is a network or FUSE one.
bool is_network_or_fuse_type(long type);

// The same for the drive that holds `folder`, a local disk through FUSE
// (ntfs-3g) included: a FUSE daemon may fail to deliver a page of any of
// them. False when it cannot be told.
bool on_network_or_fuse_drive(const std::filesystem::path& folder);

// Whether the drive that holds `folder` may be another computer's: a network
// share, or a FUSE drive other than a local block device (`fuseblk`, as
// ntfs-3g mounts a local NTFS disk). False when it cannot be told.
bool on_network_drive(const std::filesystem::path& folder);

// The file system type ("ext4", "fuseblk", "fuse.sshfs") of the mount that
// holds `real_path` (absolute, without links) in `mountinfo`, the text of
// /proc/self/mountinfo: the mount whose mount point is the longest leading
// part of the path, the last one mounted there when several are. Nothing
// when no line holds it.
std::optional<std::string> mount_type_in(std::string_view mountinfo,
                                         const std::filesystem::path& real_path);

}  // namespace kestrova
