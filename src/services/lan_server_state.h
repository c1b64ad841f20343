#pragma once
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::services {

class LanServer;

// The one registered upload server, or none. The lock is held only to swap
// the server, never while one stops: a server taken out is closed at once and
// its threads are waited for in the background, so no caller waits on them.
class LanServerState {
 public:
  LanServerState();
  ~LanServerState();  // stops the registered server and waits for every one stopped
  LanServerState(const LanServerState&) = delete;
  LanServerState& operator=(const LanServerState&) = delete;

  // Registers `server`; the one it replaces is closed before this returns.
  void replace(std::unique_ptr<LanServer> server);
  void stop();
  // Stops the registered server when it files into `archive_id`; another stays.
  void stop_if_serving(const std::string& archive_id);

 private:
  void retire(std::unique_ptr<LanServer> server);

  std::mutex mutex_;
  std::unique_ptr<LanServer> server_;
  std::vector<std::future<void>> retiring_;  // each ends once its server is gone
};

}  // namespace kestrova::services
