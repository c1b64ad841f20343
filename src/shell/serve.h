#pragma once
// `kestrova --serve`: the program without a window, reached through the browser
// bridge on 127.0.0.1 until SIGINT or SIGTERM.
#include <functional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/state.h"
#include "shell/restart.h"

namespace kestrova::shell {

// What the page is told when it asks for a native dialog under --serve: it
// then asks the user to type the path instead.
inline constexpr std::string_view kNativeDialogsUnavailable = "native dialogs are unavailable";

struct ServeOptions {
  int port = 0;         // 0: any free port
  std::string program;  // argv[0], for a restart
  // Called once the bridge has stopped, before the work still running is waited for.
  std::function<void()> on_close;
};

// Serves on the port, prints the one line
// "Kestrova is serving at http://127.0.0.1:PORT/?token=T" to standard output,
// waits for SIGINT or SIGTERM and stops the bridge. A restart asked for by the
// page is recorded in `restart` and stops it too; the new run serves the same
// port and token, so the open page's address and token stay good. Answers the
// exit status: 0, or 1 when the bridge cannot start (the reason goes to
// standard error).
int run_serve(app::AppState& state, app::Dispatcher& dispatcher, const ServeOptions& options,
              RestartRequest& restart);

}  // namespace kestrova::shell
