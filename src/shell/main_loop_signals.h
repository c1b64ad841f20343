#pragma once
// SIGINT and SIGTERM handed over to the GLib main loop while a window or a
// dialog of ours runs on it: main catches them until then (see
// shutdown_signal.h), but a thread that waits in the main loop would never
// hear of them.
#include <glib.h>

#include <functional>

namespace kestrova::shell {

class MainLoopShutdownSignals {
 public:
  // Opens the calling thread, the one that runs the default main context, to
  // both signals: `on_signal` runs in the loop for each of them, and once at
  // its first turn for one that arrived before.
  explicit MainLoopShutdownSignals(std::function<void()> on_signal);
  // Removes its sources: the loop no longer answers the signals.
  ~MainLoopShutdownSignals();
  MainLoopShutdownSignals(const MainLoopShutdownSignals&) = delete;
  MainLoopShutdownSignals& operator=(const MainLoopShutdownSignals&) = delete;

 private:
  static gboolean on_signal(gpointer self);
  static gboolean on_early_signal(gpointer self);

  std::function<void()> on_signal_;
  guint interrupt_source_ = 0;
  guint terminate_source_ = 0;
  guint early_source_ = 0;  // 0 once it has run
};

}  // namespace kestrova::shell
