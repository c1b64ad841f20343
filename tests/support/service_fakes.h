#pragma once
// The stand-ins for the local services that the tests build: the fake model
// server (tests/fakes/fake_model_server.cpp) and a child that reports how it
// was started (tests/fakes/env_dump_child.cpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

namespace kestrova::testing {

inline const std::filesystem::path& kFakeModelServer = fake_model_server_program();
inline const std::filesystem::path& kEnvDumpChild = env_dump_child_program();

// A loopback port that nothing listened on a moment ago.
uint16_t unused_loopback_port();

// A TCP socket connected to `port` on loopback, or -1; its reads and writes
// give up after 30 s. The caller closes it.
int connect_to_loopback(int port);

// Blocks SIGPIPE in the calling thread, so that writing to a connection the
// server has cut fails the write instead of ending the test program.
void block_sigpipe_in_this_thread();

// Puts an executable `name` into `folder` that runs the fake model server
// with `script` (JSON text) as its script, the way the program would find a
// bundled server there. Answers its path.
std::filesystem::path install_fake_ollama(const std::filesystem::path& folder,
                                          const std::string& script = "{}",
                                          const std::string& name = "ollama");

// The fake model server run by the test on a free loopback port; stopped
// (killed and reaped) when the object goes.
class FakeModelServer {
 public:
  // Waits until it answers (at most 10 s); throws std::runtime_error otherwise.
  explicit FakeModelServer(const std::string& script = "{}", uint16_t port = 0);

  uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  uint16_t port_;
  std::unique_ptr<platform::ChildProcess> child_;
};

// A fake model server's script whose `route` answers `bytes` bytes of
// content ("flood_bytes"), recording into `record`.
std::string flood_script(const std::string& route, size_t bytes,
                         const std::filesystem::path& record);

// How many bytes the fake had sent of a flood when its client hung up, as
// recorded in `record`; waits for the line (at most 30 s), none without it.
std::optional<size_t> flood_cut_after(const std::filesystem::path& record);

// Collects the lines a sink receives, from any thread.
class LineLog {
 public:
  platform::LineSink sink();
  std::vector<std::string> lines() const;
  // The lines that begin with `prefix`, with the prefix removed.
  std::vector<std::string> after(const std::string& prefix) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Polls `done` every 10 ms for at most `bound` (30 s is long enough for a busy
// machine; a window's start under Xvfb wants more); answers its last result.
bool eventually(const std::function<bool()>& done,
                std::chrono::seconds bound = std::chrono::seconds(30));

}  // namespace kestrova::testing
