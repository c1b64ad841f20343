#include "commands/reset_commands.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/system_commands.h"
#include "db/schema.h"
#include "services/background_reminders.h"
#include "utils/errors.h"

namespace kestrova::commands {

namespace {

// With enforcement off the order only decides which tables are already empty
// when a later statement fails.
constexpr std::array<std::string_view, 15> kEmptiedTables = {
    "activity_log",
    "saved_searches",
    "chat_messages",
    "chat_conversations",
    "archive_documents",
    "archive_relations",
    "reminders",
    "archive_templates",
    "archives",
    "documents",
    "archives_fts",
    "documents_fts",
    "document_field_values",
    "field_values_outdated",
    "settings",
};

// Turns foreign-key enforcement off for its lifetime. It comes back on even
// when a step in between fails, so the connection never stays unguarded.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(db::Db& conn) : conn_(conn) { conn_.exec("PRAGMA foreign_keys = OFF"); }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    if (restored_) return;
    try {
      conn_.exec("PRAGMA foreign_keys = ON");
    } catch (const db::DbError&) {
    }
  }

  void restore() {
    conn_.exec("PRAGMA foreign_keys = ON");
    restored_ = true;
  }

 private:
  db::Db& conn_;
  bool restored_ = false;
};

void remove_vector_index(const std::string& storage_root) {
  if (storage_root.empty()) return;
  const std::filesystem::path vectors = std::filesystem::path(storage_root) / ".vectors";
  if (!file_exists(vectors.string())) return;
  std::error_code ec;
  std::filesystem::remove_all(vectors, ec);  // removes a link itself, never its target
  if (ec) throw CommandError(io_error_to_message(ec));
}

// A store that cannot be reached does not undo the reset; the key then simply
// stays remembered.
void forget_remembered_key(platform::SecretStore& secrets) {
  try {
    secrets.remove();
  } catch (const Error&) {
  }
}

}  // namespace

void reset_app(const std::string& storage_root, db::DbConnection& db,
               platform::SecretStore& secrets) {
  db.with([&](db::Db& conn) {
    ForeignKeysOff foreign_keys_off(conn);
    for (const auto table : kEmptiedTables) conn.exec("DELETE FROM " + std::string(table));
    foreign_keys_off.restore();
    db::run_migrations(conn);
    remove_vector_index(storage_root);
    services::uninstall_background_reminders();
    forget_remembered_key(secrets);
  });
}

}  // namespace kestrova::commands
