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

void EventQueue::push(std::string frame) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (frames_.size() + 1 > limits_.max_frames || bytes_ + frame.size() > limits_.max_bytes) {
      closed_ = true;
      frames_.clear();
    } else {
      bytes_ += frame.size();
      frames_.push_back(std::move(frame));
    }
  }
  ready_.notify_all();
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    frames_.clear();
  }
  ready_.notify_all();
}

std::optional<std::string> EventQueue::take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [this] { return closed_ || !frames_.empty(); });
  if (closed_) return std::nullopt;
  std::string joined;
  joined.reserve(bytes_);
  for (auto& frame : frames_) joined += frame;
  frames_.clear();
  bytes_ = 0;
  return joined;
}

}  // namespace kestrova::shell
