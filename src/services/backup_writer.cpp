#include "services/backup_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "db/database_file.h"
#include "services/backup_meta.h"
#include "services/backup_tree.h"
#include "services/hashing_pass.h"
#include "services/unfinished_backup.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/path_within.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

std::string local_stamp(Clock::time_point t) {
  tzset();  // localtime_r may otherwise keep a zone read before `TZ` changed
  const std::time_t seconds = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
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
  write_file_owned(folder / kMetaFile, backup_meta_text(conn));
}

ManifestEntry listed(HashingPass& pass, const fs::path& folder, std::string_view name) {
  const CopiedFile hashed = pass.hash_file(folder / name);
  return {std::string(name), hashed.sha256, static_cast<uint64_t>(hashed.size_bytes)};
}

void record_last_backup(db::DbConnection& db, const std::string& created_at) {
  db.with([&](db::Db& conn) {
    try {
      db::execute(conn, R"(
        INSERT INTO settings (key, value) VALUES ('last_backup_at', ?1)
        ON CONFLICT(key) DO UPDATE SET value = ?1)",
                  created_at);
    } catch (const db::DbError&) {
      // The backup is whole; only the reminder of its date is lost.
    }
  });
}

}  // namespace

OrderedJson BackupResult::to_json() const {
  return {{"backupDir", backup_dir},
          {"fileCount", file_count},
          {"totalBytes", total_bytes},
          {"createdAt", created_at},
          {"encrypted", encrypted}};
}

std::string read_storage_root(db::DbConnection& db) {
  return db.with([](db::Db& conn) {
    return db::query_one(conn, "SELECT value FROM settings WHERE key = 'storage_root'",
                         [](const db::Statement& st) { return st.text(0); });
  });
}

std::string backup_folder_name(Clock::time_point started) {
  return "Kestrova-Backup-" + local_stamp(started);
}

BackupManifest backup_copy_task(const fs::path& backup_dir, const std::string& storage_root,
                                const std::string& created_at, const std::string& app_version) {
  HashingPass pass;
  std::vector<ManifestEntry> entries{listed(pass, backup_dir, kBackupDbFile),
                                     listed(pass, backup_dir, kMetaFile)};
  const bool encrypted = db::is_db_file_encrypted(backup_dir / kBackupDbFile);
  // A root whose drive is away would give a backup that looks whole without a
  // single document, so it fails.
  refuse_away_storage_root(storage_root);
  if (is_usable_storage_root(storage_root)) {
    const fs::path files = backup_dir / kFilesFolder;
    if (::mkdir(files.c_str(), 0777) != 0) throw IoError::from_errno(errno);
    copy_dir_recursive(storage_root, files, std::string(kFilesFolder), entries);
  }
  BackupManifest manifest = make_manifest(app_version, created_at, encrypted, std::move(entries));
  write_file_owned(backup_dir / kManifestFile, manifest_text(manifest));
  return manifest;
}

BackupResult write_backup(db::DbConnection& db, const std::string& dest_parent,
                          const std::string& app_version, Clock::time_point started) {
  const std::string storage_root = read_storage_root(db);
  const std::string created_at = format_rfc3339(started);
  require_absolute_path(dest_parent, "The backup folder");
  const fs::path folder = fs::path(dest_parent) / backup_folder_name(started);
  refuse_inside_storage_root(folder, storage_root);
  refuse_away_storage_root(storage_root);  // before anything is written
  sweep_unfinished_backups(dest_parent);
  std::optional<UnfinishedBackup> unfinished;
  db.with([&](db::Db& conn) {
    unfinished.emplace(folder);
    copy_database_and_settings(conn, unfinished->path());
  });
  const BackupManifest manifest =
      backup_copy_task(unfinished->path(), storage_root, created_at, app_version);
  unfinished->finish();
  record_last_backup(db, created_at);
  return {utf8_lossy(folder.string()), manifest.file_count, manifest.total_bytes, created_at,
          manifest.encrypted};
}

}  // namespace kestrova::services
