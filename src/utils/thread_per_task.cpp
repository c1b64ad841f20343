#include "utils/thread_per_task.h"

#include <memory>
#include <system_error>
#include <thread>

namespace kestrova {

void ThreadPerTask::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto task = std::make_shared<std::function<void()>>(std::move(fn));
  try {
    std::thread([this, task] {
      (*task)();
      *task = nullptr;  // what it holds goes before the queue may
      std::unique_lock lock(mutex_);
      --running_;
      // The queue may go as soon as it hears: it hears only once this thread is done with it.
      std::notify_all_at_thread_exit(ended_, std::move(lock));
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: serve it here rather than drop it; the accept loop waits meanwhile.
    (*task)();
    std::lock_guard lock(mutex_);
    --running_;
  }
}

void ThreadPerTask::shutdown() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace kestrova
