#pragma once
// Where the local services listen, as start-up chose it and as the user may
// change it. Shared behind one lock (see app/state.h).
#include <cstdint>
#include <string>

namespace kestrova::services {

inline constexpr uint16_t kDefaultOllamaPort = 11434;
inline constexpr uint16_t kFirstSidecarPort = 8765;
// What the sidecar returns when it cannot listen on the port it was given.
inline constexpr int kSidecarPortTakenExit = 3;

struct RuntimeConfig {
  uint16_t sidecar_port = kFirstSidecarPort;
  std::string ollama_url;          // what model requests use; the user may change it
  std::string bundled_ollama_url;  // what start-up chose
  std::string sidecar_token;       // proves our calls to the sidecar; never logged or shown
};

// "http://127.0.0.1:<port>", the base URL of a service on this machine.
inline std::string loopback_url(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace kestrova::services
