#include "platform/opener.h"

#include "platform/process.h"

namespace kestrova::platform {

namespace {

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

// A relative path that begins with "-" would be read as an option.
std::string never_an_option(const std::string& target) {
  return target.starts_with('-') ? "./" + target : target;
}

}  // namespace

void open_with_default_app(const std::string& target) {
  try {
    spawn_detached({kOpener, never_an_option(target)});
  } catch (const IoError& e) {
    throw OpenerError(std::string(kOpener) + " failed to start: " + e.what());
  }
}

}  // namespace kestrova::platform
