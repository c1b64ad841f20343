#pragma once
// Putting the encrypted copy of the library in place of the plain file, and
// putting the plain file back when that fails. Failures throw CommandError
// with the texts the encryption command answers.
#include <filesystem>
#include <functional>
#include <string>

namespace kestrova::services {

struct EncryptedSwapFiles {
  std::filesystem::path live;    // kestrova.db
  std::filesystem::path copy;    // the finished encrypted copy
  std::filesystem::path backup;  // where the plain file waits meanwhile
};

// Renames `from` over `to`; throws IoError. Tests pass one that fails.
using Rename =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the live file (when there is one) to the backup name and the copy to
// the live name. Fails with "Encrypted DB copy missing: <copy>" or the file
// system's text before anything moved, or as `roll_back_encrypted_copy` when
// the copy cannot take the live name.
void install_encrypted_copy(const EncryptedSwapFiles& files, const Rename& rename = rename_file);

// Puts the backup back under the live name after the installed copy failed
// with `reason`, and always throws: "Failed to install encrypted DB and rolled
// back: <reason>", or, when the backup cannot move, "Failed to install
// encrypted DB (<reason>); rollback also failed (<error>). Backup remains at
// <backup>".
[[noreturn]] void roll_back_encrypted_copy(const EncryptedSwapFiles& files,
                                           const std::string& reason,
                                           const Rename& rename = rename_file);

}  // namespace kestrova::services
