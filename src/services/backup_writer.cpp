#include "services/backup_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "db/database_file.h"
#include "db/queries/purge_queries.h"
#include "db/queries/purge_removal_hold.h"
#include "db/queries/storage_root_presence.h"
#include "services/backup_meta.h"
#include "services/backup_tree.h"
#include "services/hashing_pass.h"
#include "services/unfinished_backup.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/path_within.h"
#include "utils/paths.h"
#include "utils/records.h"
#include "utils/storage_folder.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

// In UTC, so that names sort in the order the backups were made whatever
// the zone or a clock set back by an hour; the "Z" tells them from the
// local-time names of older backups.
std::string utc_stamp(Clock::time_point t) {
  const std::time_t seconds = Clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%SZ", &utc);
  return text;
}

// A folder inside the storage root would be copied into itself, again and
// again, until a path grows too long.
void refuse_inside_storage_root(const fs::path& folder, const std::string& storage_root) {
  if (!is_usable_storage_root(storage_root) || !is_same_or_inside(folder, storage_root)) return;
  throw Error(
      "Choose a backup folder outside the storage location (a backup inside it would copy "
      "itself): " +
      utf8_lossy(folder.string()));
}

// The database and the settings describe the same moment.
void copy_database_and_settings(const db::Db& conn, const fs::path& folder) {
  try {
    db::vacuum_into(conn, folder / kBackupDbFile);
  } catch (const db::DbError& e) {
    throw Error(std::string("VACUUM INTO failed: ") + e.what());
  }
  write_file_durably(folder / kMetaFile, backup_meta_text(conn));
}

constexpr std::string_view kCopyPrefix = "files/";

// The copies whose bytes are not those the library holds for their path.
std::vector<std::string> damaged_copies(const std::vector<ManifestEntry>& entries,
                                        const StoredHashes& stored) {
  std::vector<std::string> damaged;
  for (const auto& entry : entries) {
    if (!entry.path.starts_with(kCopyPrefix)) continue;
    const auto found = stored.find(entry.path.substr(kCopyPrefix.size()));
    if (found != stored.end() && found->second != entry.sha256) damaged.push_back(entry.path);
  }
  return damaged;
}

// The stored files the library lists that the copy lacks, as the manifest
// would list them, in byte order.
std::vector<std::string> missing_copies(const std::vector<ManifestEntry>& entries,
                                        const StoredHashes& stored) {
  std::unordered_set<std::string_view> copied;
  for (const auto& entry : entries) copied.insert(entry.path);
  std::vector<std::string> missing;
  for (const auto& [relative_path, hash] : stored) {
    std::string path = std::string(kCopyPrefix) + relative_path;
    if (!copied.count(path)) missing.push_back(std::move(path));
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

ManifestEntry listed(HashingPass& pass, const fs::path& folder, std::string_view name) {
  const CopiedFile hashed = pass.hash_file(folder / name);
  return {std::string(name), hashed.sha256, static_cast<uint64_t>(hashed.size_bytes)};
}

struct NamedFiles {
  std::vector<NamedStoredFile> damaged;
  std::vector<NamedStoredFile> missing;
};

// Records the backup's date, unless it lacks files the library lists (it
// does not protect them, and the page must not call it recent), and answers
// the names of its damaged copies and of the files it lacks.
NamedFiles record_last_backup(db::DbConnection& db, const std::string& created_at,
                              const BackupManifest& manifest) {
  return db.with([&](db::Db& conn) {
    try {
      if (manifest.missing.empty())
        db::execute(conn, R"(
          INSERT INTO settings (key, value) VALUES ('last_backup_at', ?1)
          ON CONFLICT(key) DO UPDATE SET value = ?1)",
                    created_at);
    } catch (const db::DbError&) {
      // The backup is whole; only the reminder of its date is lost.
    }
    return NamedFiles{name_stored_files(conn, manifest.damaged),
                      name_stored_files(conn, manifest.missing)};
  });
}

// Purges that run while the storage tree is copied leave their files on disk
// until it is copied, so the copy holds every file the copied database names.
// However the copy ends, the files they left then go.
class PurgesWaitForCopy {
 public:
  // Made under the connection's lock, in the turn that copies the database.
  explicit PurgesWaitForCopy(db::DbConnection& db) : db_(db) {}
  ~PurgesWaitForCopy() {
    try {
      db_.with([&](db::Db& conn) {
        hold_.reset();
        try {
          db::finish_interrupted_purges(conn);
        } catch (const db::DbError&) {
          // They stay recorded: the next purge or start removes them.
        }
      });
    } catch (const Error&) {
      // A poisoned lock: the next start removes them.
    }
  }
  PurgesWaitForCopy(const PurgesWaitForCopy&) = delete;
  PurgesWaitForCopy& operator=(const PurgesWaitForCopy&) = delete;

 private:
  db::DbConnection& db_;
  std::optional<db::PurgeRemovalHold> hold_{std::in_place};
};

}  // namespace

OrderedJson BackupResult::to_json() const {
  return {{"backupDir", backup_dir},
          {"fileCount", file_count},
          {"totalBytes", total_bytes},
          {"createdAt", created_at},
          {"encrypted", encrypted},
          {"damaged", damaged},
          {"damagedFiles", to_json_list(damaged_files)},
          {"missing", missing},
          {"missingFiles", to_json_list(missing_files)}};
}

StoredHashes read_stored_hashes(const db::Db& conn) {
  StoredHashes hashes;
  db::Statement st(conn, "SELECT relative_path, file_hash FROM documents");
  while (st.step()) hashes.emplace(st.text(0), st.text(1));
  return hashes;
}

std::string read_storage_root(db::DbConnection& db) {
  return db.with([](db::Db& conn) {
    return db::query_one(conn, "SELECT value FROM settings WHERE key = 'storage_root'",
                         [](const db::Statement& st) { return st.text(0); });
  });
}

std::string backup_folder_name(Clock::time_point started) {
  return "Kestrova-Backup-" + utc_stamp(started);
}

BackupManifest backup_copy_task(const fs::path& backup_dir, const std::string& storage_root,
                                const std::string& created_at, const std::string& app_version,
                                const StoredHashes& stored) {
  HashingPass pass;
  std::vector<ManifestEntry> entries{listed(pass, backup_dir, kBackupDbFile),
                                     listed(pass, backup_dir, kMetaFile)};
  const bool encrypted = db::is_db_file_encrypted(backup_dir / kBackupDbFile);
  // A root whose drive is away would give a backup that looks whole without a
  // single document, so it fails.
  refuse_away_storage_root(storage_root, !stored.empty());
  if (is_usable_storage_root(storage_root)) {
    const fs::path files = backup_dir / kFilesFolder;
    if (::mkdir(files.c_str(), 0777) != 0) throw IoError::from_errno(errno);
    copy_dir_recursive(storage_root, files, std::string(kFilesFolder), entries);
  }
  const std::vector<std::string> damaged = damaged_copies(entries, stored);
  const std::vector<std::string> missing = missing_copies(entries, stored);
  BackupManifest manifest =
      make_manifest(app_version, created_at, encrypted, std::move(entries), damaged, missing);
  write_file_durably(backup_dir / kManifestFile, manifest_text(manifest));
  return manifest;
}

BackupResult write_backup(db::DbConnection& db, const std::string& dest_parent,
                          const std::string& app_version, Clock::time_point started,
                          const std::function<void()>& before_files) {
  const std::string storage_root = read_storage_root(db);
  const std::string created_at = format_rfc3339(started);
  require_absolute_path(dest_parent, "The backup folder");
  const fs::path folder = fs::path(dest_parent) / backup_folder_name(started);
  refuse_inside_storage_root(folder, storage_root);
  db.with([&](db::Db& conn) {  // before anything is written
    db::refuse_away_storage_root(conn, storage_root);
  });
  sweep_unfinished_backups(dest_parent);
  std::optional<UnfinishedBackup> unfinished;
  StoredHashes stored;
  std::optional<PurgesWaitForCopy> purges_wait;
  db.with([&](db::Db& conn) {
    unfinished.emplace(folder);
    copy_database_and_settings(conn, unfinished->path());
    stored = read_stored_hashes(conn);  // of the same moment as the database's copy
    purges_wait.emplace(db);
  });
  if (before_files) before_files();
  BackupManifest manifest;
  try {
    manifest = backup_copy_task(unfinished->path(), storage_root, created_at, app_version, stored);
    purges_wait.reset();
    unfinished->finish();
  } catch (const Error&) {
    // A folder removed under the copy fails its writes as missing names.
    unfinished->require_still_there();
    throw;
  }
  NamedFiles named = record_last_backup(db, created_at, manifest);
  return {
      utf8_lossy(folder.string()), manifest.file_count, manifest.total_bytes,     created_at,
      manifest.encrypted,          manifest.damaged,    std::move(named.damaged), manifest.missing,
      std::move(named.missing)};
}

}  // namespace kestrova::services
