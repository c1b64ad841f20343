#include "platform/opener.h"

#include "platform/process.h"

namespace kestrova::platform {

namespace {

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

}  // namespace

void open_with_default_app(const std::string& target) { spawn_detached({kOpener, target}); }

}  // namespace kestrova::platform
