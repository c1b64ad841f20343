#pragma once
#include <memory>
#include <mutex>

namespace kestrova::services {

class LanServer;

// The one registered upload server, or none. The lock is held only to swap
// the server, never while one stops.
class LanServerState {
 public:
  LanServerState();
  ~LanServerState();  // stops the registered server
  LanServerState(const LanServerState&) = delete;
  LanServerState& operator=(const LanServerState&) = delete;

  // Registers `server`; the one it replaces stops before this returns.
  void replace(std::unique_ptr<LanServer> server);
  void stop();

 private:
  std::mutex mutex_;
  std::unique_ptr<LanServer> server_;
};

}  // namespace kestrova::services
