// Entry of the desktop program. With `--serve [--port N]` it runs without a
// window and serves the page and its commands on 127.0.0.1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "platform/app_paths.h"
#include "shell/serve.h"

namespace {

struct Options {
  bool serve = false;
  int port = 0;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
      options.port = static_cast<int>(port);
    } else if (arg == "--version") {
      std::puts("kestrova " KESTROVA_VERSION);
      std::exit(0);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrova;
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: kestrova [--serve] [--port N] [--version]\n");
    return 2;
  }
  shell::block_shutdown_signals();
  try {
    auto state = app::setup_app(platform::app_data_dir(), {});
    app::Dispatcher dispatcher(*state, app::command_table());
    if (!options->serve)
      std::fprintf(stderr, "[shell] this build has no window yet; serving the page instead\n");
    return shell::run_serve(*state, dispatcher, options->port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrova: %s\n", e.what());
    return 1;
  }
}
