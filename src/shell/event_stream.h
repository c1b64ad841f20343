#pragma once
// The events of the Server-Sent Events streams: one log, numbered in order and
// bounded in memory, that every stream reads at its own pace. Emitters never
// block on a client, and a slow client is never dropped: it reads on from
// where it stands. A client that reconnects names the last number it read
// ("Last-Event-ID") and gets what followed. Only a client so far behind that
// the log no longer holds what it has not read misses events, and is told how
// many.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

struct EventLogLimits {
  size_t max_frames;
  size_t max_bytes;
};

// What a reader gets from the log: the frames after its position, joined, the
// number of the last of them, and how many it can no longer get.
struct EventBatch {
  std::string frames;
  uint64_t last_id = 0;
  uint64_t missed = 0;
};

class EventLog {
 public:
  explicit EventLog(EventLogLimits limits) : limits_(limits) {}

  // Numbers the event, 1 upwards, and keeps its frame; the oldest frames go
  // when the limits would be passed.
  void append(std::string_view name, const OrderedJson& payload);
  // Wakes every reader; later calls of `take` answer nothing.
  void close();
  // The number of the last event appended, 0 before any.
  uint64_t last_id() const;
  // Waits up to `wait` for events numbered after `after` and answers them,
  // with `frames` empty when the wait ran out first, and nothing once the log
  // is closed. A position past the last event (a number from before a
  // restart) reads on from the last event.
  std::optional<EventBatch> take(uint64_t after, std::chrono::milliseconds wait);

 private:
  uint64_t first_kept_id() const { return next_id_ - frames_.size(); }

  const EventLogLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable appended_;
  std::deque<std::string> frames_;
  size_t bytes_ = 0;
  uint64_t next_id_ = 1;
  bool closed_ = false;
};

}  // namespace kestrova::shell
