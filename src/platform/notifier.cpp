#include "platform/notifier.h"

#include "platform/process.h"

namespace kestrova::platform {

#ifdef __APPLE__
void DesktopNotifier::show(const std::string& title, const std::string& body) {
  spawn_detached({"osascript", "-e", "on run argv", "-e",
                  "display notification (item 2 of argv) with title (item 1 of argv)", "-e",
                  "end run", title, body});
}
#else
void DesktopNotifier::show(const std::string& title, const std::string& body) {
  // "--" ends the options: a body that starts with "-" is still the body.
  spawn_detached({"notify-send", "--app-name=Kestrova", "--", title, body});
}
#endif

}  // namespace kestrova::platform
