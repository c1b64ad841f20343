#pragma once
// Backups of the whole library: writing one, checking one, staging a restore
// from one for the next start, and the snapshot taken before an update.
// Failures throw Error with the one text the page shows.
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.h"
#include "services/backup_verifier.h"
#include "services/backup_writer.h"

namespace kestrova::commands {

// Writes a new backup folder under `dest_parent` and records its time as
// `last_backup_at`. Holds the database lock only for the database copy and
// the settings snapshot; the file copy runs without it.
services::BackupResult create_backup(db::DbConnection& db, const std::string& dest_parent);

// The `last_backup_at` setting; none before the first backup.
std::optional<std::string> get_last_backup_at(db::DbConnection& db);

// Checks every file a backup folder lists; changes nothing.
services::BackupVerifyReport verify_backup(const std::string& backup_dir);

// Verifies the backup, copies its documents into `new_root` and stages its
// database in `data_dir` for the next start. Refuses the current storage
// root and a folder inside the backup. Takes the lock only to read the
// storage root.
void restore_backup(db::DbConnection& db, const std::filesystem::path& data_dir,
                    const std::string& backup_dir, const std::string& new_root);

// Copies the library into a new snapshot before an update; keeps the newest
// three. Answers the snapshot's path as text.
std::string pre_update_snapshot(db::DbConnection& db, const std::filesystem::path& data_dir);

}  // namespace kestrova::commands
