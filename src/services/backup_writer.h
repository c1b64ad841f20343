#pragma once
// Writing a backup folder "Kestrova-Backup-<UTC %Y%m%d-%H%M%S>Z" under a
// parent folder (older versions named it in local time, without the "Z"):
// "kestrova.db" (the engine's copy, encrypted when the library is),
// "meta.json", "files" (the storage tree, when there is one) and, last,
// "manifest.json". A folder is written once, under a hidden name until it is
// whole; a failed run removes it, and the next run sweeps what a kill left.
// Every file and folder of it is flushed to disk before it takes its final
// name, and that name is flushed before the backup is recorded as made.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "services/backup_manifest.h"
#include "services/stored_file_names.h"
#include "utils/json_columns.h"
#include "utils/time.h"

namespace kestrova::services {

struct BackupResult {
  std::string backup_dir;  // the folder's path as text, invalid UTF-8 as U+FFFD
  uint64_t file_count = 0;
  uint64_t total_bytes = 0;
  std::string created_at;
  bool encrypted = false;
  std::vector<std::string> damaged;            // the manifest's "damaged" paths
  std::vector<NamedStoredFile> damaged_files;  // the same, named as the user knows them
  std::vector<std::string> missing;            // the manifest's "missing" paths
  std::vector<NamedStoredFile> missing_files;  // the same, named as the user knows them

  OrderedJson to_json() const;
};

// The SHA-256 the library holds for each stored file, by its path below the
// storage root.
using StoredHashes = std::unordered_map<std::string, std::string>;

// Every document's stored path and hash, trashed ones too. Throws DbError.
StoredHashes read_stored_hashes(const db::Db& conn);

// The `storage_root` setting, read under the connection's lock; "" stays "".
// Throws PoisonedLock, or DbError ("Query returned no rows" without the row).
std::string read_storage_root(db::DbConnection& db);

std::string backup_folder_name(Clock::time_point started);

// The part without the lock: copies the storage tree into "files" (no
// "files" when `storage_root` is empty or relative), hashing every file as it
// is copied, then writes "manifest.json" for "kestrova.db", "meta.json" and
// the copies, naming as damaged each copy whose hash is not the one
// `stored` holds for its path, and as missing each path of `stored` that the
// tree lacks. Throws StorageRootMissing when no folder is at an absolute root
// or, with `stored` not empty, the folder shows nothing (a drive's empty
// mount point), or IoError with the system's text.
BackupManifest backup_copy_task(const std::filesystem::path& backup_dir,
                                const std::string& storage_root, const std::string& created_at,
                                const std::string& app_version, const StoredHashes& stored = {});

// Writes a backup folder under the absolute `dest_parent` (made with its
// missing parents) and records its `createdAt` as `last_backup_at`, unless it
// lacks stored files the library lists: it names them, and is not a backup of
// them. Holds the connection's lock from the check that the folder is new
// until "meta.json" is written and the stored hashes read, and again for the
// setting and the names of the damaged and missing files. Purges meanwhile leave their files until
// the storage tree is copied (see PurgeRemovalHold), so every file the copied database names is in
// the copy. Each stored file is checked against its document's hash as it is copied. `before_files`
// (for tests) runs once the database is copied and the lock let go. Fails with "Backup target
// already exists: <folder>", "VACUUM INTO failed: <engine text>", a refusal of a relative parent or
// of a folder inside the storage root, the storage root's absence or its drive's empty mount point
// (StorageRootMissing, before anything is written), or the text of a failed read, write or lock; a
// failed run leaves no folder.
BackupResult write_backup(db::DbConnection& db, const std::string& dest_parent,
                          const std::string& app_version, Clock::time_point started,
                          const std::function<void()>& before_files = {});

}  // namespace kestrova::services
