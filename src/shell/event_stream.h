#pragma once
// The events waiting for one Server-Sent Events client. Emitters never block
// on the client: a client that falls too far behind is closed instead of being
// queued for without bound, and a closed queue hands out nothing more.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_columns.h"

namespace kestrova::shell {

// One "event: <name>\ndata: <compact json>\n\n" frame. Line breaks in the name
// are dropped so that a name can never start a field of its own.
std::string format_event_frame(std::string_view name, const OrderedJson& payload);

struct EventQueueLimits {
  size_t max_frames;
  size_t max_bytes;
};

class EventQueue {
 public:
  explicit EventQueue(EventQueueLimits limits) : limits_(limits) {}

  // Queues a frame, or closes the queue when the frame would pass a limit.
  void push(std::string frame);
  // Wakes every waiter; later calls of `take` answer nothing.
  void close();
  // Waits up to `wait` for frames and answers all queued ones joined, "" when
  // the wait ran out first, and nothing once the queue is closed.
  std::optional<std::string> take(std::chrono::milliseconds wait);

 private:
  const EventQueueLimits limits_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> frames_;
  size_t bytes_ = 0;
  bool closed_ = false;
};

}  // namespace kestrova::shell
