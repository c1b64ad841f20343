#pragma once
// The desktop window: one GTK window whose web view shows the embedded page
// from "kestrova://app/", with the page's command channel and events, the
// file-access scheme, native dialogs, notifications, file drops and restart.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/state.h"
#include "shell/restart.h"

namespace kestrova::shell {

struct WindowOptions {
  std::vector<std::string> argv;  // how this run was started, for a restart
  // Called once the window has closed, before the work still running is waited for.
  std::function<void()> on_close;
  // Test hooks: once the page has loaded, the window runs `probe_script` (the
  // body of an async function) and prints "[probe] <JSON of its result>" on
  // standard output, then writes a PNG of the page to `screenshot_path`, then
  // closes as a user does, through the window manager's close. Either may be absent.
  std::optional<std::string> probe_script;
  std::optional<std::string> screenshot_path;
};

// Connects to the display the environment names; false when there is none.
bool open_display();

// Shows the window until it is closed, SIGINT or SIGTERM arrives, or the page
// asks for a restart (recorded in `restart`). Answers the exit status.
// Requires a successful `open_display`.
int run_window(app::AppState& state, app::Dispatcher& dispatcher, const WindowOptions& options,
               RestartRequest& restart);

}  // namespace kestrova::shell
