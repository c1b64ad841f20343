/*
 * Runs the program headless behind the browser bridge. It builds the shell operations with native
 * dialogs off, wraps them and the dispatcher in a command channel, starts the bridge and blocks
 * until a shutdown signal arrives. The serve-only operations are added after the bridge exists
 * because the restart operation reads the bridge's port and token. A restart is recorded in the
 * caller's RestartRequest and turned into SIGTERM, so the same signal wait ends the run.
 */
#include "shell/serve.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "commands/settings_commands.h"
#include "shell/app_config.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/common_operations.h"
#include "shell/shutdown_signal.h"
#include "utils/errors.h"

namespace kestrova::shell {

namespace {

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
        // Uses the bridge's port rather than options.port, which may be 0, together with the
        // bridge's token, so the new run is given this run's address.
        restart.request({{options.program, "--serve", "--port", std::to_string(bridge.port())},
                         {{"KESTROVA_BRIDGE_TOKEN", bridge.token()}}});
        // Signalling its own process wakes wait_for_shutdown_signal in run_serve, which then stops
        // the bridge and returns 0.
        kill(getpid(), SIGTERM);
        return nullptr;
      }));
}

}  // namespace

int run_serve(app::AppState& state, app::Dispatcher& dispatcher, const ServeOptions& options,
              RestartRequest& restart) {
  // Accepts 0 to 65535, 0 meaning any free port; -1 or 70000 stop here with status 1.
  if (options.port < 0 || options.port > 65535) {
    std::fprintf(stderr, "[bridge] the port %d is not a TCP port\n", options.port);
    return 1;
  }
  try {
    ShellOperations operations(kMainWindow.label);
    add_common_operations(operations, state, /*native_dialogs=*/false);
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
    if (options.on_close) options.on_close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[bridge] %s\n", e.what());
    return 1;
  }
}

}  // namespace kestrova::shell
