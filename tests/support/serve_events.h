#pragma once
// The events a running `kestrova --serve` streams on GET /events, read in the
// background as they come. Declare it before the server: its reader ends
// only once the server is gone, and the destructor waits for the reader.
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/server_process.h"

namespace kestrova::testing {

class ServeEvents {
 public:
  // Opens the stream; false when it is not open within 20 s.
  bool subscribe(const ServeProcess& server);
  // Every complete frame received so far as (event name, data), keep-alive
  // comments left out.
  std::vector<std::pair<std::string, std::string>> frames() const;
  // Lets the reader go at the next bytes it receives.
  void stop() { quit_ = true; }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::atomic<bool> quit_{false};
  std::promise<void> subscribed_;
  std::optional<std::future<void>> reading_;
};

}  // namespace kestrova::testing
