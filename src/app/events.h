#pragma once
// Events to the page: streamed chat tokens, uploads from the phone. Payloads
// are OrderedJson so records keep their declared key order. Every
// front (the window, the browser bridge) subscribes; emitting never blocks
// on a slow listener for longer than its own delivery.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "utils/json_columns.h"

namespace kestrova::app {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, const OrderedJson& payload) = 0;
};

// Fans every event out to the current listeners.
class EventHub : public EventSink {
 public:
  using Listener = std::function<void(const std::string& name, const OrderedJson& payload)>;

  void emit(const std::string& name, const OrderedJson& payload) override;
  // Answers a handle for `unsubscribe`.
  uint64_t subscribe(Listener listener);
  void unsubscribe(uint64_t handle);

 private:
  std::mutex mutex_;
  uint64_t next_ = 1;
  std::map<uint64_t, Listener> listeners_;
};

}  // namespace kestrova::app
