/*
 * Helpers for tests that talk to local servers: loopback ports and sockets, a per-thread SIGPIPE
 * block, and a wrapper script that runs the fake model server under a chosen name. FakeModelServer
 * starts that fake as a child and polls its health until it answers. LineLog gathers lines from
 * sinks under a mutex, while flood_script and flood_cut_after write a fake's script and read back
 * the record it keeps; eventually is the polling loop all these waits share.
 */
#include "support/service_fakes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "services/port_probe.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

// Binding port 0 lets the kernel choose a free port, which getsockname reads back. Once the socket
// is closed the port is free again, so another process may take it before the caller binds it.
uint16_t unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

int connect_to_loopback(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (sock >= 0) ::close(sock);
    return -1;
  }
  // The 30 s send and receive timeouts keep a silent server from hanging a test.
  const timeval bound{30, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  return sock;
}

void block_sigpipe_in_this_thread() {
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  // pthread_sigmask changes only this thread's mask; other threads still get SIGPIPE.
  pthread_sigmask(SIG_BLOCK, &sigpipe, nullptr);
}

fs::path install_fake_ollama(const fs::path& folder, const std::string& script,
                             const std::string& name) {
  const fs::path script_file = folder / (name + ".script.json");
  write_file(script_file, script);
  const fs::path program = folder / name;
  // The wrapper sets FAKE_OLLAMA_SCRIPT to the script file beside it and execs the fake server
  // with the caller's arguments unchanged.
  write_file(program, "#!/bin/sh\nFAKE_OLLAMA_SCRIPT='" + script_file.string() + "' exec '" +
                          kFakeModelServer.string() + "' \"$@\"\n");
  // owner_all replaces the mode with read, write and execute for the owner alone.
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

FakeModelServer::FakeModelServer(const std::string& script, uint16_t port)
    : port_(port ? port : unused_loopback_port()) {
  write_file(dir_ / "script.json", script);
  child_ = std::make_unique<platform::ChildProcess>(
      platform::ChildOptions{{kFakeModelServer.string(), "serve"},
                             {{"OLLAMA_HOST", "127.0.0.1:" + std::to_string(port_)},
                              {"FAKE_OLLAMA_SCRIPT", (dir_ / "script.json").string()}},
                             {}});
  child_->pump_output("fake-ollama", platform::write_line_to_stderr);
  const services::ProbeTimeouts quick{std::chrono::milliseconds(100),
                                      std::chrono::milliseconds(100),
                                      std::chrono::milliseconds(500)};
  // The wait also ends when the child has exited. The second has_exited() tells that case apart
  // from a healthy answer, so a fake that dies at once fails fast.
  if (!eventually(
          [&] { return child_->has_exited() || services::probe_ollama_health(port_, quick); }) ||
      child_->has_exited())
    throw std::runtime_error("the fake model server did not start on " + std::to_string(port_));
}

platform::LineSink LineLog::sink() {
  // The sink captures this, so the LineLog must outlive every sink it has handed out.
  return [this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  };
}

std::vector<std::string> LineLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LineLog::after(const std::string& prefix) const {
  std::vector<std::string> found;
  // Filters a copy taken under the lock, so the lock is not held meanwhile; with prefix "port=",
  // the line "port=80" yields "80".
  for (const auto& line : lines())
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  return found;
}

std::string flood_script(const std::string& route, size_t bytes,
                         const std::filesystem::path& record) {
  // Example: route "/api/chat", 100 bytes and record /t/r give
  // {"record":"/t/r","routes":{"/api/chat":{"flood_bytes":100}}}.
  return nlohmann::json{{"record", record.string()},
                        {"routes", {{route, {{"flood_bytes", bytes}}}}}}
      .dump();
}

std::optional<size_t> flood_cut_after(const std::filesystem::path& record) {
  std::optional<size_t> cut;
  // Rereads the whole record each round. Parsing without exceptions turns a malformed line, such
  // as one still being written, into a non-object that is skipped, and the last matching line
  // wins.
  eventually([&] {
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_object() && entry.contains("flood_cut_after"))
        cut = entry["flood_cut_after"].get<size_t>();
    }
    return cut.has_value();
  });
  return cut;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // done runs at least once even with a zero bound, and the deadline is checked only after a false
  // result.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kestrova::testing
