// Entry of the desktop program. It opens the window when there is a display;
// with `--serve [--port N]`, or without a display, it serves the page and its
// commands on 127.0.0.1 instead.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/big_stack.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/library_claim.h"
#include "app/setup.h"
#include "platform/app_paths.h"
#include "platform/data_folder_lock.h"
#include "platform/notifier.h"
#include "services/reminder_pass.h"
#include "shell/refusal_dialog.h"
#include "shell/restart.h"
#include "shell/serve.h"
#include "shell/shutdown_deadline.h"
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

kestrova::shell::WindowOptions window_options(int argc, char** argv,
                                              std::function<void()> on_close) {
  return {.argv = {argv, argv + argc},
          .on_close = std::move(on_close),
          .probe_script = environment_value("KESTROVA_PROBE_SCRIPT"),
          .screenshot_path = environment_value("KESTROVA_SCREENSHOT_PATH")};
}

// A second program on one library would each write through its own connection
// and lose the other's confirmed changes: the folder is claimed before
// anything in it is opened, and held until the process ends.
using FolderClaim = std::variant<kestrova::platform::DataFolderLock,
                                 kestrova::platform::DataFolderLock::HeldElsewhere>;

// How long a start waits for a program that is ending on the same library:
// past its grace, the other closes the library and exits, which a busy machine
// may make slow.
constexpr auto kWaitForEndingProgram = std::chrono::seconds(30);

FolderClaim claim_data_folder(const std::filesystem::path& data_dir) {
  kestrova::app::create_data_folder(data_dir);
  return kestrova::platform::DataFolderLock::claim(data_dir, kWaitForEndingProgram);
}

// Exit status of a start refused because another program has the library.
constexpr int kExitFolderInUse = 3;

// How long the program may take to end in order once its window has closed.
constexpr auto kCloseGrace = std::chrono::seconds(3);

// Ends the process past the close's grace: a restart the page asked for
// still happens, in a fresh image.
[[noreturn]] void abandon_running_work(const kestrova::shell::RestartRequest& restart) {
  std::fprintf(stderr,
               "[shell] work still running %lld s after the close is abandoned; the next start "
               "finds it interrupted\n",
               static_cast<long long>(kCloseGrace.count()));
  if (const auto plan = restart.pending())
    std::fprintf(stderr, "[shell] cannot restart: %s\n",
                 kestrova::shell::exec_restart(*plan).c_str());
  std::_Exit(0);
}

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
  // Held until the process ends; a restart drops the flock as it replaces this image (close on
  // exec), and the new image takes over the record that names this same process.
  std::optional<platform::DataFolderLock> folder_lock;
  shell::ShutdownDeadline shutdown_deadline;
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
    // Before anything writes on its own: once another computer takes the library
    // over, nothing more of this program reaches it.
    const app::LibraryClaimWatch claim_watch(*state, *folder_lock);
    // Stopped (or let finish) before the state it reads goes away.
    const services::ReminderPass reminder_pass(state->db,
                                               std::make_shared<platform::DesktopNotifier>());
    app::Dispatcher dispatcher(*state, app::command_table());
    // From here on the user has nothing left to wait in: a later start waits
    // for this one instead of pointing at a window that is gone.
    const auto on_close = [&] {
      state->stopping = true;
      folder_lock->mark_ending();
      shutdown_deadline.start(kCloseGrace, [&restart] { abandon_running_work(restart); });
    };
    status =
        window
            ? shell::run_window(*state, dispatcher, window_options(argc, argv, on_close), restart)
            : shell::run_serve(*state, dispatcher, {options->port, argv[0], on_close}, restart);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrova: %s\n", e.what());
    return 1;
  }
  shutdown_deadline.call_off();
  // The library and the front are closed by now; the new run opens them afresh.
  if (const auto plan = restart.pending()) {
    std::fprintf(stderr, "[shell] cannot restart: %s\n", shell::exec_restart(*plan).c_str());
    return 1;
  }
  return status;
}
