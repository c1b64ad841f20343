#pragma once
// The shared state objects, created once at start-up and alive until the
// process ends. Each has its own lock or is atomic; no code path holds two of
// these locks at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/events.h"
#include "db/connection.h"
#include "utils/poisonable.h"

namespace kestrova::app {

using db::DbConnection;

inline constexpr uint16_t kDefaultSidecarPort = 8765;
inline constexpr uint16_t kDefaultOllamaPort = 11434;

struct RuntimeConfig {
  uint16_t sidecar_port = kDefaultSidecarPort;
  std::string ollama_url;          // what model requests use; the user may change it
  std::string bundled_ollama_url;  // what start-up chose
};

struct AppState {
  explicit AppState(std::filesystem::path data_dir) : data_dir(std::move(data_dir)) {}

  const std::filesystem::path data_dir;  // holds kestrova.db and the staged files
  DbConnection db;
  std::atomic<bool> db_locked{false};
  Poisonable<std::optional<std::string>> db_init_error;
  Poisonable<RuntimeConfig> runtime_config;
  std::atomic<bool> chat_abort{false};
  EventHub events;
};

}  // namespace kestrova::app
