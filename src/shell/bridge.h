#pragma once
// The browser bridge: a loopback HTTP server (127.0.0.1 only) that serves the
// page, and the command channel ("POST /ipc/<command>"), the event stream
// ("GET /events") and the stored files under the storage root
// ("GET /files/<percent-encoded absolute path>") to callers that prove they
// hold the per-launch token with "Authorization: Bearer <token>".
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/events.h"
#include "shell/assets.h"
#include "shell/command_channel.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kestrova {
class HeadBoundedServer;
}  // namespace kestrova

namespace kestrova::shell {

class EventLog;

// The largest command body the bridge reads: room for a long document's text,
// which the page sends whole with its extracted text.
inline constexpr size_t kMaxBridgeRequestBytes = size_t{64} << 20;

struct BridgeOptions {
  uint16_t port = 0;                            // 0: any free port
  std::string token;                            // empty: `default_bridge_token()`
  std::string content_security_policy;          // sent with every HTML answer
  std::chrono::milliseconds keep_alive{15000};  // idle time before an event stream's comment
  // The folder whose files "GET /files/<encoded path>" serves; none without it.
  std::function<std::filesystem::path()> storage_root;
  size_t max_request_bytes = kMaxBridgeRequestBytes;  // larger bodies answer 413, also when chunked
};

class Bridge {
 public:
  // Fails with std::invalid_argument on a token a URL or header cannot carry.
  Bridge(const CommandChannel& channel, app::EventHub& events, AssetLookup assets,
         BridgeOptions options);
  ~Bridge();  // stops
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Binds 127.0.0.1 and serves on threads of its own; answers the bound port.
  // Fails with std::runtime_error when the port cannot be bound.
  uint16_t start();
  // Ends event streams, stops taking requests and waits for the server's
  // threads. Calls still running are answered 503; their commands finish anyway.
  void stop();

  const std::string& token() const { return token_; }
  uint16_t port() const { return port_; }  // 0 until started
  // "http://127.0.0.1:<port>/?token=<token>": the page, which takes its token from there.
  std::string address() const;
  size_t open_event_streams() const;

 private:
  void route();
  // False when the request has been answered with a refusal.
  bool admit(const httplib::Request& req, httplib::Response& res) const;
  bool carries_token(const httplib::Request& req) const;
  void answer_command(const std::string& name, std::string body, httplib::Response& res);
  void open_event_stream(const httplib::Request& req, httplib::Response& res);
  void answer_asset(const std::string& path, httplib::Response& res) const;
  void answer_file(const std::string& path, httplib::Response& res) const;
  // False when as many streams as allowed are open already.
  bool add_stream();
  void remove_stream();

  const CommandChannel& channel_;
  app::EventHub& events_;
  const AssetLookup assets_;
  const BridgeOptions options_;
  const std::string token_;

  std::unique_ptr<HeadBoundedServer> server_;
  std::unique_ptr<EventLog> event_log_;
  uint64_t subscription_ = 0;
  std::thread listener_;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> listener_done_{false};
  std::atomic<bool> stopping_{false};

  mutable std::mutex streams_mutex_;
  std::condition_variable streams_ended_;
  size_t open_streams_ = 0;
};

}  // namespace kestrova::shell
