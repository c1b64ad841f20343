#include "services/lan_server_state.h"

#include <algorithm>
#include <chrono>

#include "services/lan_server.h"

namespace kestrova::services {

LanServerState::LanServerState() = default;

LanServerState::~LanServerState() {
  stop();
  // `retiring_` goes after this: each future waits for its server's end.
}

void LanServerState::replace(std::unique_ptr<LanServer> server) {
  {
    std::lock_guard lock(mutex_);
    server_.swap(server);
  }
  // `server` now holds the one replaced; it is closed here, outside the lock.
  if (server) retire(std::move(server));
}

void LanServerState::stop() { replace(nullptr); }

void LanServerState::stop_if_serving(const std::string& archive_id) {
  std::unique_ptr<LanServer> server;
  {
    std::lock_guard lock(mutex_);
    if (server_ && server_->archive_id() == archive_id) server.swap(server_);
  }
  if (server) retire(std::move(server));
}

void LanServerState::retire(std::unique_ptr<LanServer> server) {
  server->close();
  std::lock_guard lock(mutex_);
  std::erase_if(retiring_, [](const std::future<void>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // An import under way may wait for the connection lock; that wait is the
  // background's, not the caller's.
  retiring_.push_back(
      std::async(std::launch::async, [server = std::move(server)]() mutable { server.reset(); }));
}

}  // namespace kestrova::services
