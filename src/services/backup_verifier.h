#pragma once
// Checking a backup folder against its manifest, file by file. Files in the
// folder that the manifest does not list are not looked at.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "services/backup_manifest.h"
#include "utils/json_columns.h"

namespace kestrova::services {

inline constexpr std::string_view kNotABackupText =
    "manifest.json not found — not a valid Kestrova backup";

struct BackupVerifyReport {
  bool ok = true;                       // nothing mismatched, missing or damaged
  uint64_t checked = 0;                 // listed files that were present, matching or not
  std::vector<std::string> mismatches;  // present, but not the listed bytes (in manifest order)
  std::vector<std::string> missing;     // not present (in manifest order)
  // Copied whole, but already damaged in the library when copied (the
  // manifest's "damaged", in its order).
  std::vector<std::string> damaged;

  // The folder holds what its manifest lists, damaged copies included: it
  // can be restored.
  bool intact() const { return mismatches.empty() && missing.empty(); }
  OrderedJson to_json() const;
};

// The folder's manifest. Throws Error(kNotABackupText) when "manifest.json"
// cannot be read or is not UTF-8, CorruptManifest when it is not a manifest.
BackupManifest read_backup_manifest(const std::filesystem::path& backup_dir);

// Hashes every listed file, links followed, in one read each and a few at
// once. A listed path that does not exist is missing; one that cannot be
// hashed (a folder, a FIFO, a device) or whose hash differs in any byte
// (upper-case digits too) or whose size is not the listed one is a mismatch.
BackupVerifyReport check_backup_files(const std::filesystem::path& backup_dir,
                                      const BackupManifest& manifest);

// `read_backup_manifest`, then `check_backup_files`.
BackupVerifyReport verify_backup_dir(const std::filesystem::path& backup_dir);

}  // namespace kestrova::services
