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

namespace kestrova::app {

struct StartupOptions {
  // The key the user asked to remember, if any. Throws Error on a store failure.
  std::function<std::optional<std::string>()> remembered_key;
};

struct OpenFailure {
  bool not_a_database;  // encrypted, or a wrong key
  std::string text;
};

// Opens the library at `path` and runs start-up maintenance on it.
std::variant<db::Db, OpenFailure> open_database_at_startup(
    const std::filesystem::path& path, const std::optional<std::string>& key);

// Builds the shared state for the library in `data_dir` (created if missing).
// Throws Error only for the fatal cases: the folder cannot be created or the
// in-memory placeholder cannot be opened.
std::unique_ptr<AppState> setup_app(const std::filesystem::path& data_dir,
                                    const StartupOptions& options);

// Installs the in-memory placeholder in place of a database that cannot be used.
void install_fallback_memory_db(AppState& state, bool locked, std::optional<std::string> error);

}  // namespace kestrova::app
