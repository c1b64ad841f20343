#pragma once
// The shell operations that both fronts, the window and the browser bridge,
// answer the same way: the application's identity, the folders the page may
// ask for, the loopback fetch and the updater.
#include "app/state.h"
#include "shell/shell_operations.h"

namespace kestrova::shell {

// Numbers of the base folders the page names in "plugin:path|resolve_directory".
enum class BaseDirectory {
  kTemp = 12,
  kAppConfig = 13,
  kAppData = 14,
  kAppLocalData = 15,
  kHome = 21
};

// Registers "plugin:app|version", "|name", "|identifier" and "|shell_features"
// ({updateAddress, nativeDialogs}: whether this build has an update address and
// whether this front shows native file dialogs, so that the page asks once
// instead of calling what is missing);
// "plugin:path|resolve_directory" ({directory, path?}: the application's own
// folders are the application-data folder); "plugin:http|fetch" and
// "|fetch_cancel" (see loopback_fetch.h); "plugin:updater|check" and
// "|download_and_install" (see updater.h). Fetches still running when
// `operations` goes are cancelled.
void add_common_operations(ShellOperations& operations, app::AppState& state, bool native_dialogs);

}  // namespace kestrova::shell
