#include "services/backup_verifier.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "db/library_copy.h"
#include "services/hashing_pass.h"
#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/paths.h"
#include "utils/regular_file.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

// The manifest's bytes, or none when there is no manifest to read: nothing
// at its path, or a folder, FIFO or device there. A drive that holds the file
// but does not answer (a network mount just written to answers EIO for a
// while) fails with its reason: that folder may well be a backup.
std::optional<std::string> read_manifest_file(const fs::path& path) {
  try {
    UniqueFd in(open_regular_file(path));
    std::string text;
    char buffer[1 << 16];
    while (const std::size_t n = read_some(in.get(), buffer, sizeof buffer)) text.append(buffer, n);
    return text;
  } catch (const NotARegularFile&) {
    return std::nullopt;
  } catch (const IoError& e) {
    if (e.code == ENOENT || e.code == ENOTDIR) return std::nullopt;
    throw Error(unreadable_manifest_text(e.what()));
  }
}

enum class FileState { kMatched, kMismatched, kMissing };

// Whether the listed path, below the backup folder, passes through a link:
// its bytes could be anywhere, and a link cannot be restored as a document.
bool reached_through_link(const fs::path& backup_dir, const std::string& listed) {
  fs::path below = backup_dir;
  for (const auto& part : fs::path(listed)) {
    below /= part;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(below, ec))) return true;
  }
  return false;
}

FileState state_of(HashingPass& pass, const fs::path& backup_dir, const ManifestEntry& entry) {
  const fs::path file = join_storage_path(backup_dir.string(), entry.path);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return FileState::kMissing;
  if (reached_through_link(backup_dir, entry.path)) return FileState::kMismatched;
  try {
    const CopiedFile hashed = pass.hash_file(file);
    if (hashed.sha256 == entry.sha256 && static_cast<uint64_t>(hashed.size_bytes) == entry.size)
      return FileState::kMatched;
  } catch (const Error&) {
    // Present but unreadable as a file (a folder, a FIFO): its bytes are not the listed ones.
  }
  return FileState::kMismatched;
}

const char* database_name(BackupDatabase database) {
  switch (database) {
    case BackupDatabase::kLibrary:
      return "library";
    case BackupDatabase::kEncrypted:
      return "encrypted";
    case BackupDatabase::kNotALibrary:
      return "notALibrary";
    case BackupDatabase::kUnlisted:
      return "unlisted";
    case BackupDatabase::kUnchecked:
      break;
  }
  return "unchecked";
}

// The listed database, opened once its bytes are known to be the listed ones.
// A copy whose manifest calls it plain must be a library: noise only looks
// encrypted.
void check_database(const fs::path& backup_dir, const BackupManifest& manifest,
                    BackupVerifyReport& report) {
  const auto listed = std::find_if(manifest.files.begin(), manifest.files.end(),
                                   [](const ManifestEntry& e) { return e.path == kBackupDbFile; });
  if (listed == manifest.files.end()) {
    report.database = BackupDatabase::kUnlisted;
    return;
  }
  const auto spoiled = [&](const std::vector<std::string>& paths) {
    return std::find(paths.begin(), paths.end(), kBackupDbFile) != paths.end();
  };
  if (spoiled(report.missing) || spoiled(report.mismatches)) return;
  const db::LibraryCopyCheck check = db::check_library_copy(backup_dir / kBackupDbFile);
  switch (check.kind) {
    case db::LibraryCopyKind::kLibrary:
      report.database = BackupDatabase::kLibrary;
      return;
    case db::LibraryCopyKind::kEncrypted:
      if (manifest.encrypted) {
        report.database = BackupDatabase::kEncrypted;
        return;
      }
      report.database = BackupDatabase::kNotALibrary;
      report.database_problem = "the manifest lists a plain library, but the file is not one";
      return;
    case db::LibraryCopyKind::kNotALibrary:
      report.database = BackupDatabase::kNotALibrary;
      report.database_problem = check.problem;
      return;
  }
}

}  // namespace

bool BackupVerifyReport::intact() const {
  return mismatches.empty() && missing.empty() &&
         (database == BackupDatabase::kLibrary || database == BackupDatabase::kEncrypted);
}

OrderedJson BackupVerifyReport::to_json() const {
  return {{"ok", ok},
          {"checked", checked},
          {"mismatches", mismatches},
          {"missing", missing},
          {"damaged", damaged},
          {"missingFromLibrary", missing_from_library},
          {"database", database_name(database)},
          {"databaseProblem",
           database_problem.empty() ? OrderedJson(nullptr) : OrderedJson(database_problem)}};
}

std::string unreadable_manifest_text(const std::string& reason) {
  return "manifest.json could not be read: " + reason;
}

BackupManifest read_backup_manifest(const fs::path& backup_dir) {
  const auto text = read_manifest_file(backup_dir / kManifestFile);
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
  report.missing_from_library = manifest.missing;
  check_database(backup_dir, manifest, report);
  report.ok = report.intact() && report.damaged.empty() && report.missing_from_library.empty();
  return report;
}

BackupVerifyReport verify_backup_dir(const fs::path& backup_dir) {
  return check_backup_files(backup_dir, read_backup_manifest(backup_dir));
}

}  // namespace kestrova::services
