#pragma once
// The files of the library's encryption and the one step that puts the
// encrypted copy in place of the plain library. The copy takes the library's
// name in a single rename, so a kill or a power cut finds either the plain
// library or the whole encrypted one, never both and never neither; the start
// then clears what the cut encryption left.
#include <filesystem>
#include <functional>
#include <string_view>

namespace kestrova::services {

inline constexpr std::string_view kLibraryFile = "kestrova.db";
inline constexpr std::string_view kEncryptedCopyFile = "kestrova_enc.db";

struct EncryptedSwapFiles {
  std::filesystem::path live;  // kestrova.db
  std::filesystem::path copy;  // kestrova_enc.db, the finished encrypted copy
};

EncryptedSwapFiles encrypted_swap_files(const std::filesystem::path& data_dir);

// Renames `from` over `to`; throws IoError. Tests pass one that fails.
using Rename =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes the finished copy to disk, removes the live file's -wal and -shm
// (the caller has emptied the log and closed the library: read beside the
// encrypted file they would be taken for its log), renames the copy over the
// live file and flushes the folder. Fails with "Encrypted DB copy missing:
// <copy>", or "Failed to install encrypted DB and rolled back: <error>" when
// the rename fails, and the plain library is then still in place.
void install_encrypted_copy(const EncryptedSwapFiles& files, const Rename& rename = rename_file);

// Clears what an encryption cut short leaves in `data_dir`: a copy that never
// took the library's name (with its journal and log), and every plain copy of
// a library that is now encrypted - a plain file an older version set aside
// during its two-rename swap ("kestrova.db.pre-encryption-<uuid>.bak", put
// back when the library file is missing) and plain pre-update snapshots.
// Failures are passed over: the next start tries again.
void settle_encryption_files(const std::filesystem::path& data_dir);

}  // namespace kestrova::services
