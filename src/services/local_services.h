#pragma once
// Starting the local services at start-up: the language-model server (ours
// when one ships with the program, else one already running on the default
// port) and the sidecar. Each step writes its "[ollama] " or "[sidecar] "
// line; nothing here fails start-up except a pump thread that cannot start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "services/port_probe.h"
#include "services/resource_lookup.h"
#include "services/runtime_config.h"

namespace kestrova::services {

// The origins allowed to call the model server from a page: the browser
// bridge on any loopback port. The window's page reaches the server through
// the shell's loopback fetch, which sends no Origin, so its custom scheme is
// not listed (the server refuses to start with an origin of a scheme it does
// not know). Never "*", so no web site the user visits can drive it.
inline constexpr std::string_view kPageOrigins = "http://127.0.0.1:*,http://localhost:*";

struct ServiceSettings {
  ResourceFolders folders;
  uint16_t ollama_port = kDefaultOllamaPort;  // first candidate for ours, and the fallback
  uint16_t sidecar_port = kFirstSidecarPort;  // first candidate
  int health_probes = 16;
  std::chrono::milliseconds probe_pause{500};
  ProbeTimeouts probe_timeouts{};
  platform::LineSink log = platform::write_line_to_stderr;  // our lines and the children's

  static ServiceSettings of_this_program() { return {ResourceFolders::of_this_program()}; }
};

struct OllamaStart {
  uint16_t port;
  std::unique_ptr<platform::ChildProcess> child;  // set only when ours answered its probe
};

// Starts the shipped "ollama" on a free port (models in `models_dir`) and
// waits for it to answer; a server that never does is killed and reaped. Falls
// back to the default port, without a child, when there is no server of ours.
OllamaStart start_ollama(const ServiceSettings& settings, const std::filesystem::path& models_dir);

struct SidecarStart {
  uint16_t port;  // where it listens; the first free candidate when none runs
  std::unique_ptr<platform::ChildProcess> child;
};

// Starts the shipped "kestrova-sidecar <port>" on the first free port from
// `settings.sidecar_port`, telling it where the model server is and the token
// our requests carry, and waits until it listens (or ends); a port taken in the
// meantime moves it to the next. No child when it is missing or fails.
SidecarStart start_sidecar(const ServiceSettings& settings, const std::string& ollama_url,
                           const std::string& token);

// 32 bytes of the system's random source in lower-case hex, made once per
// launch. Throws IoError when the random source fails.
std::string new_sidecar_token();

}  // namespace kestrova::services
