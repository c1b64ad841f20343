#pragma once
// The sidecar's loopback HTTP server (127.0.0.1 only): health, OCR with its
// progress, parsing, key-field extraction and the vector index, each
// connection on a thread of its own, so that progress, health and OCR answer
// while many parse requests wait their turn.
// Requests without the per-launch token are answered 401.
#include <cstdint>
#include <memory>
#include <string>

#include "sidecar/progress.h"

namespace kestrova {
class HeadBoundedServer;
}

namespace kestrova::sidecar {

class VectorService;

struct ServerOptions {
  std::string token;               // what every request must carry; never empty
  std::string default_ollama_url;  // model server of the vector routes when a request names none
};

class SidecarServer {
 public:
  // std::invalid_argument for an empty token.
  explicit SidecarServer(ServerOptions options);
  ~SidecarServer();
  SidecarServer(const SidecarServer&) = delete;
  SidecarServer& operator=(const SidecarServer&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port) and answers the bound port.
  // std::runtime_error when the port cannot be bound.
  uint16_t bind(uint16_t port);
  // Serves until `stop`; call after `bind`.
  void run();
  // Stops taking requests; `run` returns once the running ones are answered.
  // Has no effect before `run` has started serving.
  void stop();
  bool running() const;

 private:
  void route();

  const ServerOptions options_;
  ProgressBoard progress_;
  std::unique_ptr<VectorService> vectors_;
  std::unique_ptr<HeadBoundedServer> server_;
};

}  // namespace kestrova::sidecar
