#pragma once
// Encrypting the library database with a key the user holds, remembering the
// key in the secret store or forgetting it, and unlocking an encrypted library
// at launch. Failures throw CommandError (or pass on the engine's, the file
// system's or the store's Error) with the one text the page shows.
#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.h"
#include "platform/secret_store.h"
#include "utils/poisonable.h"

namespace kestrova::commands {

// The shared state that says which library database is open and how.
struct LibraryState {
  const std::filesystem::path& data_dir;  // holds kestrova.db
  db::DbConnection& db;
  std::atomic<bool>& db_locked;
  Poisonable<std::optional<std::string>>& db_init_error;
  platform::SecretStore& secrets;
};

// "KSTV" and seven groups of "-" and four characters of
// "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", from 28 bytes of the system's random
// source. Fails with "Failed to generate a secure encryption key: <error>".
std::string generate_db_key();

// Replaces the open plain library by an encrypted copy under the same name and
// opens that with `key`; with `remember`, stores the key and then marks it
// remembered. Answers whether the key was remembered: a store that does not
// answer leaves it with the user, and the encryption stands. Removes the
// background reminder job. Refuses an empty key or one holding NUL, and a
// library that is locked or failed to open. The plain file stays the library
// until the copy, holding `db_encrypted` and proven to open with the key,
// replaces it in one rename; a kill at any moment leaves one whole library,
// and the next start clears the rest. One call at a time; holds the database
// lock for the export and the swap.
bool setup_encryption(LibraryState& library, const std::string& key, bool remember);

// [locked, unlock without asking]; the second is always false.
std::array<bool, 2> get_lock_state(const std::atomic<bool>& db_locked);

// Why the library failed to open at start, if it did.
std::optional<std::string> get_db_init_error(Poisonable<std::optional<std::string>>& db_init_error);

// Opens kestrova.db with `key` (or the remembered one), runs start-up
// maintenance on it and only then puts it in place of the shared connection
// and clears the locked flag. Fails with "No key in keychain and none
// provided", "Incorrect password" or "Database unlocked but startup work
// failed: <text>" (also kept as the start-up error); nothing changes then.
// Once unlocked, a library that a restore of this one replaced is removed.
void unlock_database(LibraryState& library, const std::optional<std::string>& key);

// The way forward from a library nobody can unlock: moves the locked
// kestrova.db (with its log) aside under "kestrova.db.locked-<uuid>.bak",
// starts an empty plain library in its place (or the library that a restore
// of the locked one replaced, when it is kept) and clears the locked flag
// (the kept library, when encrypted, stays locked for its own key).
// Answers where the locked file went. Refuses with "The library is not
// locked" when it is not.
std::filesystem::path start_over_with_empty_library(LibraryState& library);

// Deletes the remembered key (a missing one is fine) and records that none is
// remembered.
void forget_db_key(db::DbConnection& db, platform::SecretStore& secrets);

// The remembered key, for the user to write down (an encrypted backup opens
// only with it); none when no key is remembered, no store answers, or the
// remembered key does not open kestrova.db in `data_dir` (a key left from a
// library that was set aside opens nothing the user has now).
std::optional<std::string> get_recovery_key(platform::SecretStore& secrets,
                                            const std::filesystem::path& data_dir);

// Whether kestrova.db in `data_dir` is encrypted, judged by its header; false
// when the file is missing, unreadable or shorter than a header.
bool encryption_status(const std::filesystem::path& data_dir);

}  // namespace kestrova::commands
