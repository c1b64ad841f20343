/*
 * Formats Server-Sent Events frames and keeps them in a bounded, numbered log that all readers
 * share under one mutex. append numbers and stores each frame, then trims the oldest. take waits
 * on the condition variable and answers everything after the reader's position, counting what was
 * trimmed away. close ends every waiting take and every later one.
 */
#include "shell/event_stream.h"

#include <algorithm>
#include <iterator>

namespace kestrova::shell {

std::string format_event_frame(std::string_view name, const OrderedJson& payload) {
  std::string frame = "event: ";
  std::copy_if(name.begin(), name.end(), std::back_inserter(frame),
               [](char c) { return c != '\n' && c != '\r'; });
  frame += "\ndata: ";
  // Compact JSON escapes every line break inside strings, so the data is one line.
  frame += payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  frame += "\n\n";
  return frame;
}

void EventLog::append(std::string_view name, const OrderedJson& payload) {
  std::string frame = format_event_frame(name, payload);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // The number goes first: a client that reconnects sends back the last one it read.
    frame.insert(0, "id: " + std::to_string(next_id_++) + "\n");
    bytes_ += frame.size();
    frames_.push_back(std::move(frame));
    while (frames_.size() > limits_.max_frames ||
           (bytes_ > limits_.max_bytes && frames_.size() > 1)) {
      bytes_ -= frames_.front().size();
      frames_.pop_front();
    }
  }
  appended_.notify_all();
}

void EventLog::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  appended_.notify_all();
}

uint64_t EventLog::last_id() const {
  std::lock_guard lock(mutex_);
  return next_id_ - 1;
}

std::optional<EventBatch> EventLog::take(uint64_t after, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // A position past the end, e.g. 50 when the log stands at 10, is pulled back to 10, so the
  // reader waits for event 11.
  after = std::min(after, next_id_ - 1);
  // On timeout the batch is still answered, but with no frames, because the offset below then
  // lands on frames_.end().
  appended_.wait_for(lock, wait, [&] { return closed_ || next_id_ - 1 > after; });
  if (closed_) return std::nullopt;
  EventBatch batch;
  batch.last_id = next_id_ - 1;
  const uint64_t first = first_kept_id();
  // Worked example: next_id_ 101 with 20 frames kept gives first 81. A reader at 60 missed 61 to
  // 80, which is 20 events, and reads on from 81.
  if (after + 1 < first) {
    batch.missed = first - (after + 1);
    after = first - 1;
  }
  // after + 1 - first is the reader's offset into frames_ and cannot be negative after the
  // catch-up above.
  for (auto frame = frames_.begin() + static_cast<ptrdiff_t>(after + 1 - first);
       frame != frames_.end(); ++frame)
    batch.frames += *frame;
  return batch;
}

}  // namespace kestrova::shell
