// Entry of the desktop program. It opens the window when there is a display;
// with `--serve [--port N]`, or without a display, it serves the page and its
// commands on 127.0.0.1 instead.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/big_stack.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "platform/app_paths.h"
#include "platform/data_folder_lock.h"
#include "platform/notifier.h"
#include "services/reminder_pass.h"
#include "shell/refusal_dialog.h"
#include "shell/restart.h"
#include "shell/serve.h"
#include "shell/shutdown_signal.h"
#include "shell/window.h"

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

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

kestrova::shell::WindowOptions window_options(int argc, char** argv) {
  return {.argv = {argv, argv + argc},
          .probe_script = environment_value("KESTROVA_PROBE_SCRIPT"),
          .screenshot_path = environment_value("KESTROVA_SCREENSHOT_PATH")};
}

// A second program on one library would each write through its own connection
// and lose the other's confirmed changes: the folder is claimed before
// anything in it is opened, and held until the process ends.
using FolderClaim = std::variant<kestrova::platform::DataFolderLock,
                                 kestrova::platform::DataFolderLock::HeldElsewhere>;

FolderClaim claim_data_folder(const std::filesystem::path& data_dir) {
  kestrova::app::create_data_folder(data_dir);
  return kestrova::platform::DataFolderLock::claim(data_dir);
}

// Exit status of a start refused because another program has the library.
constexpr int kExitFolderInUse = 3;

// glibc gives each thread that allocates while others do an arena of its own,
// up to eight per core, and memory freed there stays with that arena. Every
// asynchronous command and every page request runs on some thread, so a big
// model answer left about 15 MB behind in one arena or another, and a long
// session crept towards a gigabyte. Few threads allocate at the same moment:
// two arenas serve them.
constexpr int kMallocArenas = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrova;
  mallopt(M_ARENA_MAX, kMallocArenas);
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: kestrova [--serve] [--port N] [--version]\n");
    return 2;
  }
  shell::catch_shutdown_signals();
  const bool window = !options->serve && display_named() && shell::open_display();
  if (!options->serve && !window)
    std::fprintf(stderr, "[shell] no display to open the window on; serving the page instead\n");
  shell::RestartRequest restart;
  int status = 0;
  // Held until the process ends; a restart drops it as it replaces this image (close on exec).
  std::optional<platform::DataFolderLock> folder_lock;
  try {
    const auto data_dir = platform::app_data_dir();
    auto claim = claim_data_folder(data_dir);
    if (const auto* holder = std::get_if<platform::DataFolderLock::HeldElsewhere>(&claim)) {
      const std::string message = platform::folder_in_use_message(data_dir, *holder);
      std::fprintf(stderr, "kestrova: %s\n", message.c_str());
      if (window) shell::show_refusal_dialog(message);
      return kExitFolderInUse;
    }
    folder_lock.emplace(std::move(std::get<platform::DataFolderLock>(claim)));
    std::unique_ptr<app::AppState> state;
    app::run_on_startup_thread([&] {
      state =
          app::setup_app(data_dir, {.secrets = std::make_shared<platform::LibsecretStore>(),
                                    .local_services = services::ServiceSettings::of_this_program(),
                                    .background_job = services::job_scheduler_of_this_system()});
    });
    // Stopped (or let finish) before the state it reads goes away.
    const services::ReminderPass reminder_pass(state->db,
                                               std::make_shared<platform::DesktopNotifier>());
    app::Dispatcher dispatcher(*state, app::command_table());
    status = window ? shell::run_window(*state, dispatcher, window_options(argc, argv), restart)
                    : shell::run_serve(*state, dispatcher, {options->port, argv[0]}, restart);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrova: %s\n", e.what());
    return 1;
  }
  // The library and the front are closed by now; the new run opens them afresh.
  if (const auto plan = restart.pending()) {
    std::fprintf(stderr, "[shell] cannot restart: %s\n", shell::exec_restart(*plan).c_str());
    return 1;
  }
  return status;
}
