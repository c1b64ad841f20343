#include "app/setup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>

#include "app/full_disk.h"
#include "app/library_claim.h"
#include "app/library_damage.h"
#include "app/staged_restore.h"
#include "db/connection.h"
#include "db/drive_reads.h"
#include "db/integrity.h"
#include "db/maintenance.h"
#include "services/db_snapshots.h"
#include "services/encrypted_swap.h"
#include "services/lan_server.h"
#include "services/library_encryption.h"
#include "utils/errors.h"

namespace kestrova::app {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> folder_of(const fs::path& path) {
  if (!path.has_parent_path()) return std::nullopt;
  return path.parent_path();
}

// The engine's words, or what to free when the disk is full.
std::string failure_text(const db::DbError& e, const fs::path& path, std::string engine_text) {
  if (reports_full_disk(e, path)) return full_disk_text(folder_of(path).value_or(fs::path(".")));
  return engine_text;
}

}  // namespace

namespace {

// The start-up error for a library the check found damaged or could not read.
std::optional<OpenFailure> failure_of(const db::LibraryCheck& check) {
  switch (check.condition) {
    case db::LibraryCondition::kDamaged:
      return OpenFailure{false, db::damage_text(check.text)};
    case db::LibraryCondition::kDriveFailed:
      return OpenFailure{false, db::drive_unreadable_text(check.text)};
    case db::LibraryCondition::kWhole:
      break;
  }
  return std::nullopt;
}

// The start-up error for a failure of maintenance: damage only when the file,
// read again in full, confirms it.
OpenFailure failure_of_maintenance(const db::Db& conn, const Error& e, const fs::path& path) {
  if (db::reports_damage(e) || db::reports_io_failure(e)) {
    try {
      if (auto failure = failure_of(db::check_library_file_afresh(conn))) return *failure;
    } catch (const Error&) {
      // The check could not run: the maintenance's own words follow.
    }
    if (db::reports_damage(e)) return OpenFailure{false, db::drive_unreadable_text(e.what())};
  }
  if (const auto* engine = dynamic_cast<const db::DbError*>(&e))
    return OpenFailure{false, failure_text(*engine, path, e.what())};
  return OpenFailure{false, e.what()};
}

// A file the engine calls no database is taken for an encrypted one, unless
// its drive did not answer the read of its header.
OpenFailure not_a_database(const fs::path& path, const db::DbError& e) {
  std::optional<std::string> answer;
  try {
    answer = db::drive_failure_at(path.string());
  } catch (const db::DbError& probe) {
    answer = probe.what();
  }
  if (answer) return OpenFailure{false, db::drive_unreadable_text(*answer)};
  return OpenFailure{true, e.what()};
}

}  // namespace

std::variant<db::Db, OpenFailure> open_database_at_startup(const fs::path& path,
                                                           const std::optional<std::string>& key) {
  db::Db conn;
  try {
    conn = db::open_db(path.string(), key);
  } catch (const db::DbError& e) {
    if (db::reports_io_failure(e)) return OpenFailure{false, db::drive_unreadable_text(e.what())};
    if (e.primary_code() == SQLITE_NOTADB) return not_a_database(path, e);
    return OpenFailure{false, failure_text(e, path, std::string("open failed: ") + e.what())};
  }
  try {
    // Before maintenance writes to it: a damaged file is left as it is for its restore.
    if (auto failure = failure_of(db::check_library_file(conn))) return *failure;
    db::run_startup_maintenance(conn, folder_of(path));
  } catch (const Error& e) {
    return failure_of_maintenance(conn, e, path);
  }
  return conn;
}

void create_data_folder(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec)
    throw Error("cannot create the application data folder " + data_dir.string() + ": " +
                io_error_to_message(ec));
}

void install_fallback_memory_db(AppState& state, bool locked, std::optional<std::string> error) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open(":memory:", &handle);
  db::Db placeholder(handle);
  if (rc != SQLITE_OK) throw Error("cannot open the in-memory placeholder database");
  state.db.with([&](db::Db& conn) { conn = std::move(placeholder); });
  state.db_locked.store(locked, std::memory_order_relaxed);
  state.db_init_error.with([&](auto& text) { text = std::move(error); });
}

namespace {

void install(AppState& state, db::Db conn, const fs::path& path,
             const std::optional<std::string>& key) {
  refuse_commits_without_claim(state, conn);
  state.db.with([&](db::Db& slot) { slot = std::move(conn); });
  state.db_locked.store(false, std::memory_order_relaxed);
  state.db_init_error.with([](auto& text) { text.reset(); });
  check_library_in_background(state, path, key);
}

std::optional<std::string> remembered_key_or_none(const AppState& state) {
  if (!state.secrets) return std::nullopt;
  try {
    return state.secrets->get();
  } catch (const Error&) {
    return std::nullopt;  // an unreadable store counts as no key: the user unlocks by hand
  }
}

// The model server first: the sidecar is told where it is. The sidecar's port
// is recorded even when no sidecar runs.
void start_local_services(AppState& state, const services::ServiceSettings& settings) {
  auto ollama = services::start_ollama(settings, state.data_dir / "ollama");
  const std::string base_url = services::loopback_url(ollama.port);
  state.ollama_process.with([&](auto& slot) { slot = std::move(ollama.child); });
  const std::string token = services::new_sidecar_token();
  state.runtime_config.with([&](RuntimeConfig& config) {
    config = {0, base_url, base_url, token};
  });
  state.sidecar.start(settings, base_url, token, [&state](uint16_t port) {
    state.runtime_config.with([port](RuntimeConfig& config) { config.sidecar_port = port; });
  });
}

void use_default_service_addresses(AppState& state) {
  const std::string base_url = services::loopback_url(services::kDefaultOllamaPort);
  state.runtime_config.with([&](RuntimeConfig& config) {
    config = {services::kFirstSidecarPort, base_url, base_url, {}};
  });
}

// The start-up error when this process may not write in the data folder.
std::string data_folder_unwritable_text(const fs::path& data_dir) {
  return "The data folder " + data_dir.string() + " cannot be written.";
}

// The system's reason when this process may not write in `folder`.
std::optional<std::string> write_refusal(const fs::path& folder) {
  if (::access(folder.c_str(), W_OK) == 0) return std::nullopt;
  return IoError::from_errno(errno).what();
}

void open_library_file(AppState& state) {
  const fs::path path = state.data_dir / "kestrova.db";
  auto outcome = open_database_at_startup(path, std::nullopt);
  if (auto* conn = std::get_if<db::Db>(&outcome))
    return install(state, std::move(*conn), path, std::nullopt);
  auto failure = std::get<OpenFailure>(outcome);
  if (!failure.not_a_database) return install_fallback_memory_db(state, false, failure.text);

  auto key = remembered_key_or_none(state);
  if (!key) return install_fallback_memory_db(state, true, std::nullopt);
  outcome = open_database_at_startup(path, key);
  if (auto* conn = std::get_if<db::Db>(&outcome)) {
    services::renew_zero_salt(*conn, state.data_dir, *key);
    return install(state, std::move(*conn), path, key);
  }
  failure = std::get<OpenFailure>(outcome);
  if (failure.not_a_database) return install_fallback_memory_db(state, true, std::nullopt);
  install_fallback_memory_db(state, false, failure.text);
}

std::optional<std::string> init_error(AppState& state) {
  return state.db_init_error.with([](auto& text) { return text; });
}

void open_library(AppState& state) {
  // The engine would only say "unable to open database file", and every
  // command after it "no such table": name the folder instead.
  if (const auto refusal = write_refusal(state.data_dir)) {
    std::fprintf(stderr, "[startup] cannot write in %s: %s\n", state.data_dir.c_str(),
                 refusal->c_str());
    return install_fallback_memory_db(state, false, data_folder_unwritable_text(state.data_dir));
  }
  open_library_file(state);
  if (const auto put_back = settle_replaced_library(
          state.data_dir, state.db_locked.load(std::memory_order_relaxed), init_error(state)))
    install_fallback_memory_db(state, false, put_back);
}

}  // namespace

std::optional<std::string> reopen_library(AppState& state) {
  if (state.db_locked.load(std::memory_order_relaxed) || !init_error(state))
    return init_error(state);
  open_library(state);
  return init_error(state);
}

std::unique_ptr<AppState> setup_app(const fs::path& data_dir, const StartupOptions& options) {
  create_data_folder(data_dir);
  auto state = std::make_unique<AppState>(data_dir);
  if (options.secrets) state->secrets = options.secrets;
  const auto restore_refused = apply_staged_restore(data_dir);
  services::settle_encryption_files(data_dir);
  services::remove_uploads_cut_short(data_dir / services::kLanUploadsFolder);
  services::sweep_unfinished_snapshots(data_dir / services::kSnapshotFolder);
  // The local services do not need the library and spend their time waiting
  // on other programs, so they start while it opens. The reminder job waits
  // for the library: on a first start the file it judges by is created here.
  auto services = std::async(std::launch::async, [&] {
    if (options.local_services)
      start_local_services(*state, *options.local_services);
    else
      use_default_service_addresses(*state);
  });
  // The refused restore's reason is what the page shows first; Retry opens
  // the library, untouched.
  if (restore_refused)
    install_fallback_memory_db(*state, false, restore_refused);
  else
    open_library(*state);
  if (options.background_job)
    services::install_background_reminders(data_dir, *options.background_job);
  services.get();
  return state;
}

}  // namespace kestrova::app
