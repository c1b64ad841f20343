#pragma once
// Handing a file or a web address to the user's default application.
#include <string>

namespace kestrova::platform {

// Starts the desktop's opener (`open` on macOS, `xdg-open` elsewhere) with
// `target` as its one argument and returns once it runs; what it then does is
// never observed. Throws IoError when the opener cannot be started.
void open_with_default_app(const std::string& target);

}  // namespace kestrova::platform
