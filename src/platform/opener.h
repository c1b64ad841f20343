#pragma once
// Handing a file or a web address to the user's default application.
#include <string>

#include "utils/errors.h"

namespace kestrova::platform {

// Its `what()` names the opener that could not start: "<tool> failed to
// start: <error>", so that a missing xdg-open is told as such.
struct OpenerError : Error {
  using Error::Error;
};

// Starts the desktop's opener (`open` on macOS, `xdg-open` elsewhere) with
// `target` as its one argument and returns once it runs; what it then does is
// never observed. Throws OpenerError when the opener cannot be started.
void open_with_default_app(const std::string& target);

}  // namespace kestrova::platform
