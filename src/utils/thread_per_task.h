#pragma once
// A task queue for httplib::Server that runs each connection on a thread of
// its own, so that no number of slow connections holds up a new one; the
// server's connection limits bound how many stay.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace kestrova {

class ThreadPerTask : public httplib::TaskQueue {
 public:
  // Runs `fn` at once on a new thread.
  void enqueue(std::function<void()> fn) override;
  // Returns once every task has ended.
  void shutdown() override;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  size_t running_ = 0;
};

}  // namespace kestrova
