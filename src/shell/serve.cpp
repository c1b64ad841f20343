#include "shell/serve.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "commands/settings_commands.h"
#include "shell/app_config.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/common_operations.h"
#include "utils/errors.h"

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

OrderedJson refuse_dialog(const OperationCall&) {
  throw CommandError(std::string(kNativeDialogsUnavailable));
}

// The browser shows no native dialogs; a restart comes back on the same
// address, so the page can reload once the new run answers.
void add_serve_operations(ShellOperations& operations, const Bridge& bridge,
                          const ServeOptions& options, RestartRequest& restart) {
  operations.add("plugin:dialog|open", immediate(refuse_dialog));
  operations.add("plugin:dialog|save", immediate(refuse_dialog));
  operations.add(
      "plugin:process|restart",
      immediate([&bridge, &options, &restart](const OperationCall&) -> OrderedJson {
        restart.request({{options.program, "--serve", "--port", std::to_string(bridge.port())},
                         {{"KESTROVA_BRIDGE_TOKEN", bridge.token()}}});
        kill(getpid(), SIGTERM);
        return nullptr;
      }));
}

}  // namespace

void block_shutdown_signals() {
  const sigset_t set = shutdown_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int run_serve(app::AppState& state, app::Dispatcher& dispatcher, const ServeOptions& options,
              RestartRequest& restart) {
  // Covers the bridge's own threads too when main has not blocked them yet.
  block_shutdown_signals();
  if (options.port < 0 || options.port > 65535) {
    std::fprintf(stderr, "[bridge] the port %d is not a TCP port\n", options.port);
    return 1;
  }
  try {
    ShellOperations operations(kMainWindow.label);
    add_common_operations(operations, state);
    const CommandChannel channel(dispatcher, operations);
    BridgeOptions bridge_options;
    bridge_options.port = static_cast<uint16_t>(options.port);
    bridge_options.content_security_policy = kContentSecurityPolicy;
    bridge_options.storage_root = [&state] { return commands::get_storage_root(state.db); };
    Bridge bridge(channel, state.events, page_asset, std::move(bridge_options));
    add_serve_operations(operations, bridge, options, restart);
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
