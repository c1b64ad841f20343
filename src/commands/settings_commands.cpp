#include "commands/settings_commands.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/system_commands.h"
#include "db/queries/storage_root_presence.h"
#include "utils/errors.h"
#include "utils/path_within.h"
#include "utils/storage_folder.h"
#include "utils/utf8.h"

namespace kestrova::commands {

namespace {

// A value that is not text (a blob) or not UTF-8 does not read as text.
std::optional<std::string> stored_storage_root(const db::Db& conn) {
  db::Statement st(
      conn, "SELECT value FROM settings WHERE key = 'storage_root' AND typeof(value) = 'text'");
  if (!st.step()) return std::nullopt;
  std::string value = st.text(0);
  if (!is_valid_utf8(value)) return std::nullopt;
  return value;
}

// Checked before anything is created: the system would cut the path at a NUL,
// and a relative path would land wherever the program happened to start.
void refuse_unfit_root(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw CommandError("Storage root must not contain a NUL character");
  if (!path.empty() && !std::filesystem::path(path).is_absolute())
    throw CommandError("Storage root must be an absolute path");
  if (!path.empty() && is_system_folder(path))
    throw CommandError("Storage root must not be a folder of the operating system: " + path);
}

void require_folder(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) throw CommandError("Path is not a directory");
}

}  // namespace

void ensure_storage_dir(const std::string& path) {
  refuse_unfit_root(path);
  // The empty text names nothing to create, so it fails as not being a folder.
  if (!path.empty() && !file_exists(path)) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) throw CommandError("Cannot create directory: " + io_error_to_message(ec));
  }
  require_folder(path);
}

std::string get_storage_root(db::DbConnection& db) {
  return db.with([](db::Db& conn) {
    try {
      return stored_storage_root(conn).value_or("");
    } catch (const db::DbError&) {
      return std::string();
    }
  });
}

void set_storage_root(const std::string& path, db::DbConnection& db) {
  ensure_storage_dir(path);
  db.with([&](db::Db& conn) {
    db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('storage_root', ?1)",
                path);
  });
}

bool validate_storage_root(const std::string& path, db::DbConnection& db) {
  refuse_unfit_root(path);
  // Made again here, a root whose drive is away would be replaced by an empty
  // folder on the disk beneath, and the health check would say all is well.
  if (!path.empty() && !file_exists(path)) throw CommandError(StorageRootMissing(path).what());
  require_folder(path);
  // The stored root showing nothing where the library's files are expected:
  // a drive's mount point without its drive.
  if (storage_folder_shows_nothing(path) &&
      db.with([&](db::Db& conn) { return db::stored_files_expected_in(conn, path); }))
    throw CommandError(StorageRootMissing(path).what());
  return true;
}

Json get_settings(db::DbConnection& db) {
  return db.with([](db::Db& conn) {
    db::Statement st(conn,
                     "SELECT key, value FROM settings "
                     "WHERE typeof(key) = 'text' AND typeof(value) = 'text'");
    Json settings = Json::object();
    try {
      while (st.step()) {
        std::string key = st.text(0);
        std::string value = st.text(1);
        if (is_valid_utf8(key) && is_valid_utf8(value)) settings[key] = value;
      }
    } catch (const db::DbError&) {
      // The rows read so far are the answer.
    }
    return settings;
  });
}

void update_setting(const std::string& key, const std::string& value, db::DbConnection& db) {
  // Such a key reads back cut short wherever it meets C text, and names no setting of ours.
  if (key.find('\0') != std::string::npos)
    throw CommandError("a setting's key cannot hold a NUL character");
  db.with([&](db::Db& conn) {
    db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", key, value);
  });
}

}  // namespace kestrova::commands
