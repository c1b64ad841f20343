#pragma once
// `kestrova --serve`: the program without a window, reached through the browser
// bridge on 127.0.0.1 until SIGINT or SIGTERM.
#include "app/dispatcher.h"
#include "app/state.h"

namespace kestrova::shell {

// Blocks SIGINT and SIGTERM in the calling thread, so that threads started
// after it inherit the mask and `run_serve` alone receives them. main calls it
// first, before any thread exists; a thread started earlier would take the
// signal itself and end the process without a clean stop.
void block_shutdown_signals();

// Serves on `port` (0: any free port), prints the one line
// "Kestrova is serving at http://127.0.0.1:PORT/?token=T" to standard output,
// waits for SIGINT or SIGTERM and stops the bridge. Answers the exit status:
// 0, or 1 when the bridge cannot start (the reason goes to standard error).
int run_serve(app::AppState& state, app::Dispatcher& dispatcher, int port);

}  // namespace kestrova::shell
