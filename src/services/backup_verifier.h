#pragma once
// Checking a backup folder against its manifest, file by file, and its copy
// of the library database as a library. Files in the folder that the
// manifest does not list are not looked at.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/backup_manifest.h"
#include "utils/json_columns.h"

namespace kestrova::services {

inline constexpr std::string_view kNotABackupText =
    "manifest.json not found — not a valid Kestrova backup";

// What the backup's "kestrova.db" holds. Only a library or an encrypted copy
// can be restored.
enum class BackupDatabase {
  kLibrary,      // a plain library, whole as far as the engine can tell
  kEncrypted,    // encrypted: only its key, asked for after the restore, can check it
  kNotALibrary,  // noise, another program's database, or damaged (see `database_problem`)
  kUnlisted,     // the manifest does not list it
  kUnchecked,    // missing or not its listed bytes: counted there already
};

struct BackupVerifyReport {
  bool ok = true;  // nothing mismatched, missing, damaged or missing from the library, a library
  uint64_t checked = 0;                 // listed files that were present, matching or not
  std::vector<std::string> mismatches;  // present, but not the listed bytes (in manifest order)
  std::vector<std::string> missing;     // not present (in manifest order)
  // Copied whole, but already damaged in the library when copied (the
  // manifest's "damaged", in its order).
  std::vector<std::string> damaged;
  // Listed by the library but absent from its storage folder when the backup
  // was made, so not in it (the manifest's "missing", in its order).
  std::vector<std::string> missing_from_library;
  BackupDatabase database = BackupDatabase::kUnchecked;
  std::string database_problem;  // for kNotALibrary only

  // The folder holds what its manifest lists, damaged copies included, and a
  // database that can take the library's place: it can be restored.
  bool intact() const;
  OrderedJson to_json() const;
};

// "manifest.json could not be read: {reason}", the system's reason.
std::string unreadable_manifest_text(const std::string& reason);

// The folder's manifest. Throws Error(kNotABackupText) when there is no
// "manifest.json" file or it is not UTF-8, Error(unreadable_manifest_text)
// when the drive fails to open or read it, CorruptManifest when it is not a manifest.
BackupManifest read_backup_manifest(const std::filesystem::path& backup_dir);

// Hashes every listed file in one read each and a few at once. A listed path
// that does not exist is missing; one that is a link or lies below a link
// (which may lead out of the backup), that cannot be hashed (a folder, a FIFO,
// a device), or whose hash differs in any byte (upper-case digits too) or
// whose size is not the listed one is a mismatch. Then opens the listed
// database when it matched.
BackupVerifyReport check_backup_files(const std::filesystem::path& backup_dir,
                                      const BackupManifest& manifest);

// `read_backup_manifest`, then `check_backup_files`.
BackupVerifyReport verify_backup_dir(const std::filesystem::path& backup_dir);

}  // namespace kestrova::services
