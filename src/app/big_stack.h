#pragma once
// Runs start-up on a thread of its own with an 8 MiB stack: the web view and
// the JSON of a large library recurse deeply, and the main thread's stack
// size is the platform's choice, not ours.
#include <functional>

namespace kestrova::app {

inline constexpr size_t kStartupStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread with that stack and waits for it. Rethrows what
// `work` threw; throws Error when the thread cannot be started.
void run_on_startup_thread(const std::function<void()>& work);

}  // namespace kestrova::app
