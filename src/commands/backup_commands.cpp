/*
 * Passes the backup commands on to the services, adding the program version and the current time
 * where the writers need them.
 */
#include "commands/backup_commands.h"

#include "services/db_snapshots.h"
#include "services/restore_stager.h"
#include "utils/utf8.h"

namespace kestrova::commands {

namespace {

// None when the setting cannot be read (no row, a locked library, a poisoned
// lock): the same-folder check is then skipped, the restore needs no database.
std::optional<std::string> storage_root_if_readable(db::DbConnection& db) {
  // Only Error is caught; any other exception still escapes the restore.
  try {
    return services::read_storage_root(db);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

services::BackupResult create_backup(db::DbConnection& db, const std::string& dest_parent) {
  return services::write_backup(db, dest_parent, KESTROVA_VERSION, Clock::now());
}

std::optional<std::string> get_last_backup_at(db::DbConnection& db) {
  return db.with([](db::Db& conn) -> std::optional<std::string> {
    db::Statement st(conn, "SELECT value FROM settings WHERE key = 'last_backup_at'");
    // With no row, before any backup has been written, this gives none.
    if (!st.step()) return std::nullopt;
    return st.optional_text(0);
  });
}

services::BackupVerifyReport verify_backup(const std::string& backup_dir) {
  return services::verify_backup_dir(backup_dir);
}

void restore_backup(db::DbConnection& db, const std::filesystem::path& data_dir,
                    const std::string& backup_dir, const std::string& new_root) {
  // The root check runs before staging begins, so a refused root leaves nothing copied or staged.
  services::refuse_unsafe_new_root(new_root, storage_root_if_readable(db), backup_dir);
  services::restore_stage_task(backup_dir, new_root, data_dir);
}

std::string pre_update_snapshot(db::DbConnection& db, const std::filesystem::path& data_dir) {
  // The path becomes text lossily, so a name that is not valid UTF-8 comes back with replacement
  // characters.
  return utf8_lossy(services::take_pre_update_snapshot(db, data_dir, Clock::now()).string());
}

}  // namespace kestrova::commands
