#include "services/backup_verifier.h"

#include <fcntl.h>

#include <optional>

#include "services/hashing_pass.h"
#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/paths.h"
#include "utils/regular_file.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

// None when the file cannot be opened or read to its end (a folder fails).
std::optional<std::string> read_whole_file(const fs::path& path) {
  try {
    UniqueFd in(open_regular_file(path));
    std::string text;
    char buffer[1 << 16];
    while (const std::size_t n = read_some(in.get(), buffer, sizeof buffer)) text.append(buffer, n);
    return text;
  } catch (const Error&) {
    return std::nullopt;
  }
}

enum class FileState { kMatched, kMismatched, kMissing };

FileState state_of(HashingPass& pass, const fs::path& backup_dir, const ManifestEntry& entry) {
  const fs::path file = join_storage_path(backup_dir.string(), entry.path);
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec))) return FileState::kMissing;
  try {
    const CopiedFile hashed = pass.hash_file(file);
    if (hashed.sha256 == entry.sha256 && static_cast<uint64_t>(hashed.size_bytes) == entry.size)
      return FileState::kMatched;
  } catch (const Error&) {
    // Present but unreadable as a file (a folder, a FIFO): its bytes are not the listed ones.
  }
  return FileState::kMismatched;
}

}  // namespace

OrderedJson BackupVerifyReport::to_json() const {
  return {{"ok", ok},
          {"checked", checked},
          {"mismatches", mismatches},
          {"missing", missing},
          {"damaged", damaged}};
}

BackupManifest read_backup_manifest(const fs::path& backup_dir) {
  const auto text = read_whole_file(backup_dir / kManifestFile);
  if (!text || !is_valid_utf8(*text)) throw Error(std::string(kNotABackupText));
  return parse_manifest(*text);
}

BackupVerifyReport check_backup_files(const fs::path& backup_dir, const BackupManifest& manifest) {
  std::vector<FileState> states(manifest.files.size());
  for_each_in_parallel(states.size(), [&](HashingPass& pass, std::size_t i) {
    states[i] = state_of(pass, backup_dir, manifest.files[i]);
  });
  BackupVerifyReport report;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const std::string& path = manifest.files[i].path;
    if (states[i] == FileState::kMissing) {
      report.missing.push_back(path);
      continue;
    }
    ++report.checked;
    if (states[i] == FileState::kMismatched) report.mismatches.push_back(path);
  }
  report.damaged = manifest.damaged;
  report.ok = report.intact() && report.damaged.empty();
  return report;
}

BackupVerifyReport verify_backup_dir(const fs::path& backup_dir) {
  return check_backup_files(backup_dir, read_backup_manifest(backup_dir));
}

}  // namespace kestrova::services
