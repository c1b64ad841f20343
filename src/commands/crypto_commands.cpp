#include "commands/crypto_commands.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <system_error>

#include "db/database_file.h"
#include "db/encryption.h"
#include "db/maintenance.h"
#include "services/background_reminders.h"
#include "services/encrypted_swap.h"
#include "services/library_encryption.h"
#include "services/replaced_library.h"
#include "utils/errors.h"
#include "utils/uuid.h"

namespace kestrova::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeyAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kKeyBytes = 28;
constexpr std::size_t kKeyGroupSize = 4;

// Two set-ups at once would share kestrova_enc.db and race on the store.
std::mutex encryption_setup;

// Overwrites a copy of a key before its memory is given back.
class WipedOnExit {
 public:
  explicit WipedOnExit(void* data, std::size_t size) : data_(data), size_(size) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { OPENSSL_cleanse(data_, size_); }

 private:
  void* data_;
  std::size_t size_;
};

// An empty key would leave the copy plain; one holding NUL could be written
// but never opened again.
void refuse_unusable_key(const std::string& key) {
  if (key.empty() || key.find('\0') != std::string::npos)
    throw CommandError("Invalid encryption key: it is empty or holds a NUL character");
}

// A locked or unopened library is stood in for by an empty in-memory
// database; exporting that would replace the real library with nothing.
void refuse_without_open_library(const LibraryState& library, const db::Db& conn) {
  if (library.db_locked.load(std::memory_order_relaxed))
    throw CommandError("Database is locked: unlock it before setting up encryption");
  const char* file = conn ? sqlite3_db_filename(conn.handle(), "main") : nullptr;
  std::error_code ec;
  if (!file || *file == '\0' || !fs::equivalent(file, library.data_dir / "kestrova.db", ec))
    throw CommandError(
        "Database is not open: restart the application before setting up encryption");
}

void mark_db_key_remembered(const db::Db& conn) {
  db::execute(conn,
              "INSERT OR REPLACE INTO settings (key, value) VALUES ('db_key_remembered', 'true')");
}

std::string key_to_unlock_with(const std::optional<std::string>& given,
                               platform::SecretStore& secrets) {
  if (given) return *given;
  auto remembered = secrets.get();
  if (!remembered) throw CommandError("No key in keychain and none provided");
  return std::move(*remembered);
}

// The locked library and its log move aside under one new name, so a key
// found later still opens them.
fs::path set_locked_library_aside(const fs::path& data_dir) {
  const fs::path live = data_dir / "kestrova.db";
  const fs::path aside = data_dir / ("kestrova.db.locked-" + new_uuid_v4() + ".bak");
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path companion = fs::path(live).concat(suffix);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(companion, ec)))
      services::rename_file(companion, fs::path(aside).concat(suffix));
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(live, ec))) services::rename_file(live, aside);
  return aside;
}

void keep_as_init_error(Poisonable<std::optional<std::string>>& slot, const std::string& text) {
  try {
    slot.with([&](auto& stored) { stored = text; });
  } catch (const PoisonedLock&) {
    // The earlier text stays; the caller reports this one anyway.
  }
}

}  // namespace

std::string generate_db_key() {
  unsigned char bytes[kKeyBytes];
  WipedOnExit wipe(bytes, sizeof bytes);
  if (getentropy(bytes, sizeof bytes) != 0)
    throw CommandError(std::string("Failed to generate a secure encryption key: ") +
                       IoError::from_errno(errno).what());
  std::string key = "KSTV";
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    if (i % kKeyGroupSize == 0) key += '-';
    key += kKeyAlphabet[bytes[i] & 31];
  }
  return key;
}

bool setup_encryption(LibraryState& library, const std::string& key, bool remember) {
  refuse_unusable_key(key);
  std::lock_guard one_at_a_time(encryption_setup);
  library.db.with([&](db::Db& conn) {
    refuse_without_open_library(library, conn);
    services::encrypt_library(conn, library.data_dir, key, std::nullopt);
  });
  services::uninstall_background_reminders();
  if (!remember) return false;
  try {
    library.secrets.set(key);
  } catch (const platform::SecretStoreUnreachable&) {
    // The library is encrypted all the same; the user keeps the key instead.
    return false;
  }
  library.db.with([](db::Db& conn) { mark_db_key_remembered(conn); });
  return true;
}

std::array<bool, 2> get_lock_state(const std::atomic<bool>& db_locked) {
  return {db_locked.load(std::memory_order_relaxed), false};
}

std::optional<std::string> get_db_init_error(
    Poisonable<std::optional<std::string>>& db_init_error) {
  return db_init_error.with([](const std::optional<std::string>& text) { return text; });
}

void unlock_database(LibraryState& library, const std::optional<std::string>& key) {
  std::string chosen = key_to_unlock_with(key, library.secrets);
  WipedOnExit wipe(chosen.data(), chosen.size());
  auto conn = db::open_db_if_key_fits((library.data_dir / "kestrova.db").string(), chosen);
  if (!conn) throw CommandError("Incorrect password");
  try {
    db::run_startup_maintenance(*conn, library.data_dir);
  } catch (const Error& e) {
    keep_as_init_error(library.db_init_error, e.what());
    throw CommandError(std::string("Database unlocked but startup work failed: ") + e.what());
  }
  services::renew_zero_salt(*conn, library.data_dir, chosen);
  library.db.with([&](db::Db& shared) {
    shared = std::move(*conn);
    library.db_locked.store(false, std::memory_order_relaxed);
  });
  // A restored library has proved itself: the one it replaced can go.
  services::discard_replaced_library(library.data_dir / "kestrova.db");
}

std::filesystem::path start_over_with_empty_library(LibraryState& library) {
  return library.db.with([&](db::Db& shared) {
    if (!library.db_locked.load(std::memory_order_relaxed))
      throw CommandError("The library is not locked");
    const fs::path aside = set_locked_library_aside(library.data_dir);
    const fs::path live = library.data_dir / "kestrova.db";
    // A restored copy nobody can unlock gives way to the library it replaced,
    // which must not adopt the root handed to that copy.
    if (services::replaced_library_kept(live)) {
      services::put_back_replaced_library(live);
      std::error_code ignored;
      fs::remove(library.data_dir / db::kPendingRootFile, ignored);
      // Encrypted too: its own key unlocks it.
      if (db::is_db_file_encrypted(live)) return aside;
    }
    db::Db fresh = db::open_db(live.string(), std::nullopt);
    db::run_startup_maintenance(fresh, library.data_dir);
    shared = std::move(fresh);
    library.db_locked.store(false, std::memory_order_relaxed);
    return aside;
  });
}

void forget_db_key(db::DbConnection& db, platform::SecretStore& secrets) {
  secrets.remove();
  db.with([](db::Db& conn) {
    db::execute(
        conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('db_key_remembered', 'false')");
  });
}

std::optional<std::string> get_recovery_key(platform::SecretStore& secrets,
                                            const fs::path& data_dir) {
  std::optional<std::string> remembered;
  try {
    remembered = secrets.get();
  } catch (const platform::SecretStoreUnreachable&) {
    return std::nullopt;  // no store answers, so none remembers a key
  }
  if (!remembered || !db::key_opens_database(data_dir / services::kLibraryFile, *remembered))
    return std::nullopt;
  return remembered;
}

bool encryption_status(const fs::path& data_dir) {
  return db::is_db_file_encrypted(data_dir / "kestrova.db");
}

}  // namespace kestrova::commands
