/*
 * Runs a watch thread that waits on ended_ for up to the grace period and calls abandon only if
 * call_off has not set called_off_ by then.
 */
#include "shell/shutdown_deadline.h"

namespace kestrova::shell {

void ShutdownDeadline::call_off() {
  {
    std::lock_guard lock(mutex_);
    called_off_ = true;
  }
  ended_.notify_all();
  if (watch_.joinable()) watch_.join();
}

void ShutdownDeadline::start(std::chrono::milliseconds grace, std::function<void()> abandon) {
  watch_ = std::thread([this, grace, abandon = std::move(abandon)] {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, grace, [this] { return called_off_; })) return;
    lock.unlock();
    abandon();
  });
}

}  // namespace kestrova::shell
