#include "shell/serve.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>

#include "shell/assets.h"
#include "shell/bridge.h"

namespace kestrova::shell {

namespace {

sigset_t shutdown_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void wait_for_shutdown_signal() {
  const sigset_t set = shutdown_signals();
  int signal = 0;
  sigwait(&set, &signal);
}

}  // namespace

void block_shutdown_signals() {
  const sigset_t set = shutdown_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int run_serve(app::AppState& state, app::Dispatcher& dispatcher, int port) {
  // Covers the bridge's own threads too when main has not blocked them yet.
  block_shutdown_signals();
  if (port < 0 || port > 65535) {
    std::fprintf(stderr, "[bridge] the port %d is not a TCP port\n", port);
    return 1;
  }
  try {
    BridgeOptions options;
    options.port = static_cast<uint16_t>(port);
    options.content_security_policy = kPageContentSecurityPolicy;
    Bridge bridge(dispatcher, state.events, builtin_assets, std::move(options));
    bridge.start();
    std::printf("Kestrova is serving at %s\n", bridge.address().c_str());
    std::fflush(stdout);
    wait_for_shutdown_signal();
    bridge.stop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[bridge] %s\n", e.what());
    return 1;
  }
}

}  // namespace kestrova::shell
