/*
 * Reads the server's event stream on a thread started with std::async and keeps the raw bytes
 * under a mutex; frames() splits what has come so far into named events. subscribe returns once
 * the response headers arrive, so events sent after that are caught.
 */
#include "support/serve_events.h"

#include <httplib.h>

#include <chrono>
#include <string_view>

namespace kestrova::testing {

bool ServeEvents::subscribe(const ServeProcess& server) {
  reading_ = std::async(std::launch::async, [this, port = server.port(), token = server.token()] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    client.Get(
        "/events", {{"Authorization", "Bearer " + token}},
        [&](const httplib::Response& res) {
          // Fulfils the promise subscribe waits on; a status other than 200 ends the request.
          subscribed_.set_value();
          return res.status == 200;
        },
        [&](const char* data, size_t size) {
          std::lock_guard lock(mutex_);
          text_.append(data, size);
          return !quit_;
        });
  });
  return subscribed_.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

std::vector<std::pair<std::string, std::string>> ServeEvents::frames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> found;
  size_t at = 0;
  // Only text up to the last blank line is read; a frame still arriving is left for a later call.
  for (size_t end; (end = text_.find("\n\n", at)) != std::string::npos; at = end + 2) {
    // A frame is "id: N", "event: NAME" and "data: …" lines; a keep-alive
    // comment or the reconnection delay has no event line.
    std::string name, data;
    std::string_view rest(text_.data() + at, end - at);
    while (!rest.empty()) {
      const size_t eol = rest.find('\n');
      const std::string_view line = rest.substr(0, eol);
      if (line.starts_with("event: ")) name = line.substr(7);
      // A frame with several data lines keeps the last: "event: saved\ndata: {}\n\n" gives
      // ("saved", "{}").
      if (line.starts_with("data: ")) data = line.substr(6);
      rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    }
    if (!name.empty()) found.emplace_back(name, data);
  }
  return found;
}

}  // namespace kestrova::testing
