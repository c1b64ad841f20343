#pragma once
// The page's HTTP fetch ("plugin:http|fetch"), limited to the loopback host:
// plain HTTP to 127.0.0.1, [::1] or localhost, never redirected elsewhere.
// The body streams back as events while the call runs, so long downloads
// report progress:
//   "http-fetch-head"  {requestId, status, statusText, headers}  once the head is in
//   "http-fetch-chunk" {requestId, seq, data}  data: base64 of the next body bytes
//   "http-fetch-end"   {requestId, bodyBytes, error}  last, error null on success
// A request refused before it starts sends no event.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/events.h"
#include "commands/args.h"
#include "services/runtime_config.h"
#include "services/sidecar_supervisor.h"
#include "utils/json_columns.h"
#include "utils/poisonable.h"

namespace kestrova::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string request_id;  // chosen by the page: names the events and the cancel target
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;  // whole request; absent: none

  // Reads `requestId`, `method` (default "GET"), `url`, `headers` (an object of
  // texts), `body` (text) and `timeoutMs`, in that order.
  static FetchRequest from_args(const commands::Args& args);
};

struct FetchResponse {
  long status = 0;
  std::string status_text;
  HeaderList headers;  // in arrival order, repeated names kept
  uint64_t body_bytes = 0;

  // {status, statusText, headers: [[name, value], ...], bodyBytes}
  OrderedJson to_json() const;
};

// Who may see the sidecar's token: requests to the sidecar's port only.
struct SidecarAccess {
  uint16_t port = 0;
  std::string token;  // empty: nothing is added
  // Called before a request to the sidecar is sent, so a sidecar that has
  // ended is started again first; answers the port it listens on now, where
  // the request goes. What it throws refuses the request. None: `port`.
  std::function<uint16_t()> before_use{};
  // Whether the sidecar listened on `port` before it had to move: a page
  // that still holds that port reaches the sidecar where it is now.
  std::function<bool(uint16_t)> listened_on{};
  // The running sidecar's process id, taken as a request to it begins. None,
  // or no id: a request cut off is not looked into.
  std::function<std::optional<pid_t>()> pid{};
  // After a request to the sidecar `served` was cut off: true once that
  // sidecar has ended and one runs again, false when it still runs. What it
  // throws is the request's failure.
  std::function<bool(pid_t served)> restart_if_ended{};
};

// The sidecar of this session as the fetch sees it: its port and token now,
// started again before use, and followed where it moved or was restarted.
SidecarAccess supervised_sidecar(Poisonable<services::RuntimeConfig>& config,
                                 services::SidecarSupervisor& sidecar);

// One per process, shared by every caller of the fetch; requests run concurrently.
class LoopbackFetcher {
 public:
  explicit LoopbackFetcher(app::EventSink& events) : events_(events) {}

  // Sends `request` and streams the body as events until it ends. Requests to
  // the sidecar carry its token as "Authorization: Bearer" (and run
  // `sidecar.before_use` first); others never do. A request to the sidecar cut
  // off by its end goes once more to the one started again while nothing of
  // the answer has reached the page; otherwise it fails with the sentence that
  // says so. Fails with CommandError for a refused request (before any event)
  // or a failed transfer (after "http-fetch-end" carrying the same text).
  FetchResponse fetch(const FetchRequest& request, const SidecarAccess& sidecar);

  // Stops the running request of that id, which then fails with "request
  // cancelled". Answers false when no such request runs.
  bool cancel(const std::string& request_id);

 private:
  class Registration;

  app::EventSink& events_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace kestrova::shell
