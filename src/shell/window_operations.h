#pragma once
// The shell operations only the window answers: the native open and save
// dialogs, the window's size and state (read-only), desktop notifications
// through the application, and restart. They run on the main thread, where
// the window's calls arrive.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/restart.h"
#include "shell/shell_operations.h"

namespace kestrova::shell {

struct WindowHandles {
  GtkApplication* application;
  GtkWindow* window;
  WebKitWebView* view;
};

// A restart records `argv` as the new run's arguments and quits the application.
void add_window_operations(ShellOperations& operations, WindowHandles handles,
                           RestartRequest& restart, std::vector<std::string> argv);

}  // namespace kestrova::shell
