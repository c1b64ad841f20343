/*
 * Delivers SIGINT and SIGTERM to a callback on the GLib main loop instead of inside a signal
 * handler. Each signal gets a GLib unix signal source, and both are then unblocked on the calling
 * thread. If shutdown_requested() already reports a request made before the sources existed, an
 * idle source runs the callback once. The destructor removes each source that is still registered.
 */
#include "shell/main_loop_signals.h"

#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>

#include <utility>

#include "shell/shutdown_signal.h"

namespace kestrova::shell {

MainLoopShutdownSignals::MainLoopShutdownSignals(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
  interrupt_source_ = g_unix_signal_add(SIGINT, &MainLoopShutdownSignals::on_signal, this);
  terminate_source_ = g_unix_signal_add(SIGTERM, &MainLoopShutdownSignals::on_signal, this);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  if (shutdown_requested())
    early_source_ = g_idle_add(&MainLoopShutdownSignals::on_early_signal, this);
}

MainLoopShutdownSignals::~MainLoopShutdownSignals() {
  for (const guint source : {interrupt_source_, terminate_source_, early_source_})
    if (source != 0) g_source_remove(source);
}

gboolean MainLoopShutdownSignals::on_signal(gpointer self) {
  static_cast<MainLoopShutdownSignals*>(self)->on_signal_();
  return G_SOURCE_CONTINUE;
}

gboolean MainLoopShutdownSignals::on_early_signal(gpointer self) {
  auto& signals = *static_cast<MainLoopShutdownSignals*>(self);
  signals.early_source_ = 0;
  signals.on_signal_();
  return G_SOURCE_REMOVE;
}

}  // namespace kestrova::shell
