#pragma once
// Whether a folder lies on a network share or a FUSE drive (sshfs, GNOME's
// SMB mounts, rclone), where another computer may open the same files and
// locks may not reach it.
#include <filesystem>

namespace kestrova {

// Whether a file system of the statfs type `type` is a network or FUSE one.
bool is_network_or_fuse_type(long type);

// The same for the drive that holds `folder`; false when it cannot be told.
bool on_network_or_fuse_drive(const std::filesystem::path& folder);

}  // namespace kestrova
