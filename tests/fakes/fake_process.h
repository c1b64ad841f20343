#pragma once
// How the fake services live as processes: they end on SIGINT or SIGTERM,
// or by themselves when the parent that started them goes, so a crashed
// test leaves nothing behind; their waits end early once they are ending.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace fakes {

inline std::atomic<bool> g_stopping{false};

// Waits `ms`, or less once the process is ending.
inline void pause_for(int64_t ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

inline sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Call first in main, before any thread starts: the stop signals are then
// only taken by the watcher below. Answers the parent to watch.
inline pid_t take_over_stop_signals() {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return getppid();
}

// Serves on the bound `server` until a stop signal comes or `parent` goes.
inline void serve_until_the_end(httplib::Server& server, pid_t parent) {
  std::thread watcher([&server, parent] {
    const sigset_t signals = stop_signals();
    const timespec tick{0, 100 * 1000 * 1000};
    while (!g_stopping && sigtimedwait(&signals, nullptr, &tick) < 0 && getppid() == parent) {
    }
    g_stopping = true;
    server.stop();
  });
  server.listen_after_bind();
  g_stopping = true;
  watcher.join();
}

}  // namespace fakes
