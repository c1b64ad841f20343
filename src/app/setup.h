#pragma once
// Start-up: decides which database file is live, opens it (plain, or with
// the remembered key) and builds the shared state. A database that cannot be
// used leaves an in-memory placeholder behind, locked or with the error text.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/state.h"
#include "platform/secret_store.h"
#include "services/background_reminders.h"
#include "services/local_services.h"

namespace kestrova::app {

struct StartupOptions {
  // Where the key the user asked to remember is kept; an encrypted library is
  // opened with it. The shared state keeps the store for the commands.
  std::shared_ptr<platform::SecretStore> secrets = std::make_shared<platform::MemorySecretStore>();
  // Where and how to start the model server and the sidecar; absent: neither
  // is started and the configuration names the default ports.
  std::optional<services::ServiceSettings> local_services = std::nullopt;
  // Installs or removes the background reminder job with this scheduler;
  // absent: the job is left as it is.
  std::optional<services::JobScheduler> background_job = std::nullopt;
};

struct OpenFailure {
  bool not_a_database;  // encrypted, or a wrong key
  std::string text;
};

// Opens the library at `path` and runs start-up maintenance on it; damage
// that a read of the whole file confirms fails with db::damage_text, a drive
// that fails to answer with db::drive_unreadable_text.
std::variant<db::Db, OpenFailure> open_database_at_startup(const std::filesystem::path& path,
                                                           const std::optional<std::string>& key);

// Builds the shared state for the library in `data_dir` (created if missing),
// starts its check for damage in the background and starts the local services. Throws only for the
// fatal cases: the folder cannot be created, the in-memory placeholder cannot be opened (Error), or
// an output pump of a child cannot start (std::system_error).
std::unique_ptr<AppState> setup_app(const std::filesystem::path& data_dir,
                                    const StartupOptions& options);

// Opens the library again when start-up left it closed by a failure that may
// have passed (a full disk, another program's write lock); a locked library
// waits for its key instead. Answers the failure text now in force, or none
// once the library is open. The caller runs no other command meanwhile.
std::optional<std::string> reopen_library(AppState& state);

// Makes the application data folder with its missing parents; throws Error
// when it cannot.
void create_data_folder(const std::filesystem::path& data_dir);

// Installs the in-memory placeholder in place of a database that cannot be used.
void install_fallback_memory_db(AppState& state, bool locked, std::optional<std::string> error);

}  // namespace kestrova::app
