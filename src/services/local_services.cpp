/*
 * Starts the two local services as child processes with a trimmed environment and reports each
 * step through the settings' log. The model server is run from its bundled binary on a free port,
 * its output pumped to the log, and probed until healthy; otherwise the default port is handed
 * back without a child. The sidecar is spawned the same way, and its pump thread shares a
 * ListeningLine with the starter so the start can wait for its listening line. A sidecar that
 * exits with the port-taken code is retried on the next free port. The token it is given comes
 * from new_sidecar_token.
 */
#include "services/local_services.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "utils/errors.h"
#include "utils/hex.h"

namespace kestrova::services {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::Environment;

namespace {

// Encoded as hex, 32 bytes make a 64-character token.
constexpr size_t kTokenBytes = 32;

// An unset variable gives `fallback`; a variable set to an empty value is kept empty.
std::string variable_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// What every child inherits of ours; nothing else of our environment passes.
Environment base_environment() {
  // HOME and PATH pass on empty when unset, while TMPDIR falls back to "/tmp".
  return {{"HOME", variable_or("HOME", "")},
          {"PATH", variable_or("PATH", "")},
          {"TMPDIR", variable_or("TMPDIR", "/tmp")}};
}

// The server is told to bind only the loopback address on the chosen port. The library path is set
// only when a runtime-library folder was found.
Environment ollama_environment(const fs::path& models_dir, uint16_t port,
                               const std::optional<fs::path>& libs_dir) {
  Environment env = base_environment();
  env["OLLAMA_MODELS"] = models_dir.string();
  env["OLLAMA_HOST"] = "127.0.0.1:" + std::to_string(port);
  env["OLLAMA_ORIGINS"] = std::string(kPageOrigins);
  if (libs_dir) env["OLLAMA_LIBRARY_PATH"] = libs_dir->string();
  return env;
}

// The sidecar learns where the model server is and the token our requests carry only through these
// two variables.
Environment sidecar_environment(const std::string& ollama_url, const std::string& token) {
  Environment env = base_environment();
  env["OLLAMA_URL"] = ollama_url;
  env["KESTROVA_SIDECAR_TOKEN"] = token;
  return env;
}

void say(const ServiceSettings& settings, std::string_view tag, const std::string& text) {
  settings.log("[" + std::string(tag) + "] " + text);
}

// A server already running on the default port is used as it is; we neither
// own nor stop it.
bool existing_server_answers(const ServiceSettings& settings) {
  if (!probe_ollama_health(settings.ollama_port, settings.probe_timeouts)) return false;
  say(settings, "ollama",
      "Falling back to existing Ollama on 127.0.0.1:" + std::to_string(settings.ollama_port) + ".");
  return true;
}

// The default port comes back even when nothing answers there, so callers always get an address
// and check for a child to know whether it is ours.
OllamaStart fallback(const ServiceSettings& settings) { return {settings.ollama_port, nullptr}; }

// Stops early when the child has ended: it can no longer answer.
bool wait_for_health(const ServiceSettings& settings, uint16_t port, ChildProcess& child) {
  // Each failed probe is followed by a pause. With the defaults, 16 probes and 16 pauses of 500 ms
  // wait about 8 s, plus the probes' own timeouts.
  for (int probe = 0; probe < settings.health_probes; ++probe) {
    if (probe_ollama_health(port, settings.probe_timeouts)) return true;
    if (child.has_exited()) return false;
    std::this_thread::sleep_for(settings.probe_pause);
  }
  return false;
}

struct OllamaLaunch {
  fs::path program;
  fs::path working_dir;
  std::optional<fs::path> libs_dir;
};

// A runtime-library folder that carries its own "ollama" is run from there.
OllamaLaunch plan_ollama_launch(const fs::path& found) {
  // The program starts as the found path and is replaced only when the library folder holds its
  // own executable.
  OllamaLaunch launch{found, {}, find_ollama_libs_dir(found)};
  std::error_code ec;
  // An error while checking is treated as "not there", so the found path is kept.
  if (launch.libs_dir && fs::exists(*launch.libs_dir / kOllamaExecutable, ec))
    launch.program = *launch.libs_dir / kOllamaExecutable;
  // The working directory is the library folder when there is one, else the binary's folder, else
  // the current one.
  if (launch.libs_dir)
    launch.working_dir = *launch.libs_dir;
  else if (launch.program.has_parent_path())
    launch.working_dir = launch.program.parent_path();
  else
    launch.working_dir = ".";
  return launch;
}

void announce_ollama_launch(const ServiceSettings& settings, const OllamaLaunch& launch,
                            uint16_t port, const fs::path& models_dir) {
  say(settings, "ollama", "Using binary: " + launch.program.string());
  if (launch.libs_dir) say(settings, "ollama", "libs dir → " + launch.libs_dir->string());
  say(settings, "ollama", "OLLAMA_HOST → 127.0.0.1:" + std::to_string(port));
  say(settings, "ollama", "OLLAMA_MODELS → " + models_dir.string());
}

OllamaStart run_our_ollama(const ServiceSettings& settings, const fs::path& found,
                           const fs::path& models_dir) {
  // The port is only known free at this moment; find_free_port also hands back the start port when
  // no candidate is free.
  const uint16_t port = find_free_port(settings.ollama_port);
  std::error_code ignored;
  // Any error creating the folder is dropped and spawning goes on.
  fs::create_directories(models_dir, ignored);
  const OllamaLaunch launch = plan_ollama_launch(found);
  announce_ollama_launch(settings, launch, port, models_dir);

  std::unique_ptr<ChildProcess> child;
  try {
    child = std::make_unique<ChildProcess>(
        platform::ChildOptions{{launch.program.string(), "serve"},
                               ollama_environment(models_dir, port, launch.libs_dir),
                               launch.working_dir});
  } catch (const IoError& e) {
    say(settings, "ollama", std::string("Failed to spawn: ") + e.what());
    // Its answer only decides what is logged; the default port is returned either way.
    existing_server_answers(settings);
    return fallback(settings);
  }
  say(settings, "ollama",
      "Started (pid " + std::to_string(child->pid()) + ") on 127.0.0.1:" + std::to_string(port));
  // Output is pumped before the health wait, so the server's start-up lines reach the log while we
  // wait.
  child->pump_output("ollama", settings.log);
  if (wait_for_health(settings, port, *child)) return {port, std::move(child)};

  say(settings, "ollama",
      "Our bundled instance never became healthy on :" + std::to_string(port) + ".");
  // The unhealthy child is killed and reaped before the default port is probed, so it cannot
  // answer that probe itself.
  child->kill_and_wait();
  child.reset();
  if (!existing_server_answers(settings))
    say(settings, "ollama", "No Ollama available — AI features will be unavailable.");
  return fallback(settings);
}

// Ports are found free before the sidecar binds one, so another program may
// take it in between; the sidecar then ends with its own code and we move on.
constexpr int kSidecarAttempts = 8;
// A sidecar that neither listens nor exits within this time is still returned running.
constexpr auto kSidecarListenWait = std::chrono::seconds(10);

// Seen by the pump that copies the sidecar's lines: whether it said it listens.
class ListeningLine {
 public:
  explicit ListeningLine(uint16_t port) : want_("listening on 127.0.0.1:" + std::to_string(port)) {}

  // Runs on the pump thread. The match needs no lock because want_ never changes; only seen_ is
  // shared.
  void see(std::string_view line) {
    if (!line.ends_with(want_)) return;
    std::lock_guard lock(mutex_);
    seen_ = true;
    changed_.notify_all();
  }

  // The predicate is checked under the lock, so a line seen before the wait began still returns
  // true at once.
  bool wait_for(std::chrono::milliseconds slice) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, slice, [&] { return seen_; });
  }

 private:
  const std::string want_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool seen_ = false;
};

// Until the sidecar says it listens or ends; one that is slow to load is kept.
void wait_until_listening(ChildProcess& child, ListeningLine& listening) {
  // Short 10 ms slices let the loop notice an exited child or the deadline between waits. It
  // returns in every case, so the caller decides what an ended child means.
  const auto deadline = std::chrono::steady_clock::now() + kSidecarListenWait;
  while (!listening.wait_for(std::chrono::milliseconds(10))) {
    if (child.has_exited() || std::chrono::steady_clock::now() >= deadline) return;
  }
}

// Only an exit with kSidecarPortTakenExit counts; a child still running or ending any other way
// does not.
bool lost_its_port(ChildProcess& child) {
  return child.has_exited() && child.exit_code() == kSidecarPortTakenExit;
}

std::unique_ptr<ChildProcess> spawn_sidecar(const ServiceSettings& settings,
                                            const fs::path& program, uint16_t port,
                                            const std::string& ollama_url,
                                            const std::string& token) {
  say(settings, "sidecar",
      "Using bundled binary: " + program.string() + " (port " + std::to_string(port) + ")");
  std::unique_ptr<ChildProcess> child;
  try {
    child = std::make_unique<ChildProcess>(
        platform::ChildOptions{{program.string(), std::to_string(port)},
                               sidecar_environment(ollama_url, token),
                               program.has_parent_path() ? program.parent_path() : fs::path(".")});
  } catch (const IoError& e) {
    say(settings, "sidecar", "Failed to spawn " + program.string() + ": " + e.what());
    return nullptr;
  }
  // Shared ownership keeps the ListeningLine alive for the pump's callback after this function
  // returns.
  auto listening = std::make_shared<ListeningLine>(port);
  child->pump_output("sidecar", [listening, log = settings.log](std::string_view line) {
    log(line);  // logged before anyone waiting for it is told
    listening->see(line);
  });
  // The child is returned whether it listened, exited or timed out; start_sidecar inspects it
  // afterwards.
  wait_until_listening(*child, *listening);
  return child;
}

}  // namespace

OllamaStart start_ollama(const ServiceSettings& settings, const fs::path& models_dir) {
  if (const auto found = resolve_resource_executable(settings.folders, kOllamaExecutable))
    return run_our_ollama(settings, *found, models_dir);
  say(settings, "ollama", "Bundled binary not found.");
  say(settings, "ollama",
      "(This build bundles none: start Ollama on 127.0.0.1:" +
          std::to_string(settings.ollama_port) + ", or set another address in Settings.)");
  existing_server_answers(settings);
  return fallback(settings);
}

SidecarStart start_sidecar(const ServiceSettings& settings, const std::string& ollama_url,
                           const std::string& token) {
  // The port is chosen before the binary is looked up, so a missing sidecar still reports its
  // first free candidate, with no child.
  uint16_t port = find_free_port(settings.sidecar_port);
  const auto found = resolve_resource_executable(settings.folders, kSidecarExecutable);
  if (!found) return {port, nullptr};
  for (int attempt = 1;; ++attempt) {
    auto child = spawn_sidecar(settings, *found, port, ollama_url, token);
    // The loop ends on a spawn failure, on the eighth attempt, or when the child did not lose its
    // port. For example, if port 8790 is taken, the next try starts the search at 8791.
    if (!child || attempt == kSidecarAttempts || !lost_its_port(*child))
      return {port, std::move(child)};
    say(settings, "sidecar", "Port " + std::to_string(port) + " was taken; trying the next one.");
    port = find_free_port(static_cast<uint16_t>(port + 1));
  }
}

std::string new_sidecar_token() {
  std::array<unsigned char, kTokenBytes> bytes;
  // A failing random source throws rather than yield a predictable token; 32 bytes is within what
  // one getentropy call may ask for.
  if (getentropy(bytes.data(), bytes.size()) != 0) throw IoError::from_errno(errno);
  return to_lower_hex(bytes);
}

}  // namespace kestrova::services
