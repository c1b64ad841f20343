#pragma once
// Once the window has closed, the program has a short while to end in order.
// Work still running then (a long scan read, a big copy) is abandoned as a
// kill would abandon it, which the next start already recovers from: the
// library's writes are whole or absent, and interrupted jobs are marked so.
// The user has no window left to wait in, and the data folder stays claimed
// until the process ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova::shell {

class ShutdownDeadline {
 public:
  ShutdownDeadline() = default;
  // Calls the deadline off, if started.
  ~ShutdownDeadline() { call_off(); }
  ShutdownDeadline(const ShutdownDeadline&) = delete;
  ShutdownDeadline& operator=(const ShutdownDeadline&) = delete;

  // Calls `abandon` on a thread of its own once `grace` has passed, unless
  // called off first. `abandon` is expected to end the process. Call once.
  void start(std::chrono::milliseconds grace, std::function<void()> abandon);

  // The program ended in time: waits for the watch to stop, having stopped it
  // unless it already runs `abandon`.
  void call_off();

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool called_off_ = false;
  std::thread watch_;
};

}  // namespace kestrova::shell
