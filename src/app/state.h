#pragma once
// The shared state objects, created once at start-up and alive until the
// process ends. Each has its own lock or is atomic; no code path holds two of
// these locks at once, but for the sidecar's, which takes runtime_config's
// to record a new port (never the other way round).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/events.h"
#include "db/connection.h"
#include "db/queries/relation_suggestions_cache.h"
#include "platform/child_process.h"
#include "platform/data_folder_lock.h"
#include "platform/secret_store.h"
#include "services/lan_server_state.h"
#include "services/runtime_config.h"
#include "services/sidecar_supervisor.h"
#include "utils/poisonable.h"

namespace kestrova::app {

using db::DbConnection;

using services::RuntimeConfig;
// A local service we started; killed and reaped when its holder goes.
using ChildHolder = Poisonable<std::unique_ptr<platform::ChildProcess>>;

struct AppState {
  explicit AppState(std::filesystem::path data_dir) : data_dir(std::move(data_dir)) {}

  const std::filesystem::path data_dir;  // holds kestrova.db and the staged files
  DbConnection db;
  // The graph's last suggestions; guarded by the connection's lock.
  db::RelationSuggestionsCache relation_suggestions;
  std::atomic<bool> db_locked{false};
  Poisonable<std::optional<std::string>> db_init_error;
  Poisonable<RuntimeConfig> runtime_config;
  ChildHolder ollama_process;  // only a server of ours that answered its probe
  services::SidecarSupervisor sidecar;
  std::atomic<bool> chat_abort{false};
  // Set when the program stops: long reads (a search) end early on it.
  std::atomic<bool> stopping{false};
  EventHub events;
  // Where a remembered database key lives; start-up puts the system's store here.
  std::shared_ptr<platform::SecretStore> secrets = std::make_shared<platform::MemorySecretStore>();
  // Last, so it goes first: its requests use the connection and the events.
  services::LanServerState lan_server;
  // The start-up check of the library for damage; interrupted and joined first.
  std::jthread library_check;
  // This program's claim on the data folder, while a LibraryClaimWatch puts it here.
  std::atomic<platform::DataFolderLock*> folder_claim{nullptr};
};

}  // namespace kestrova::app
