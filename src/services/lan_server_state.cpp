#include "services/lan_server_state.h"

#include "services/lan_server.h"

namespace kestrova::services {

LanServerState::LanServerState() = default;
LanServerState::~LanServerState() = default;

void LanServerState::replace(std::unique_ptr<LanServer> server) {
  {
    std::lock_guard lock(mutex_);
    server_.swap(server);
  }
  // `server` now holds the one replaced; it stops here, outside the lock.
}

void LanServerState::stop() { replace(nullptr); }

}  // namespace kestrova::services
