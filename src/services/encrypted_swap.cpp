#include "services/encrypted_swap.h"

#include <system_error>

#include "utils/errors.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

}  // namespace

void rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw IoError(ec);
}

void install_encrypted_copy(const EncryptedSwapFiles& files, const Rename& rename) {
  if (!present(files.copy)) throw CommandError("Encrypted DB copy missing: " + files.copy.string());
  if (present(files.live)) {
    try {
      rename(files.live, files.backup);
    } catch (const IoError& e) {
      throw CommandError(e.what());
    }
  }
  try {
    rename(files.copy, files.live);
  } catch (const IoError& e) {
    roll_back_encrypted_copy(files, e.what(), rename);
  }
}

void roll_back_encrypted_copy(const EncryptedSwapFiles& files, const std::string& reason,
                              const Rename& rename) {
  if (present(files.backup)) {
    try {
      rename(files.backup, files.live);
    } catch (const IoError& e) {
      throw CommandError("Failed to install encrypted DB (" + reason + "); rollback also failed (" +
                         e.what() + "). Backup remains at " + files.backup.string());
    }
  }
  throw CommandError("Failed to install encrypted DB and rolled back: " + reason);
}

}  // namespace kestrova::services
