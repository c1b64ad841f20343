#pragma once
// Process restart, as the page asks for it: the front that took the call
// records how the new process starts and stops; main, once it has closed the
// library and the front, replaces the process with a fresh run of the program.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::shell {

struct RestartPlan {
  std::vector<std::string> argv;  // argv[0] as the program was started
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of the current one
};

class RestartRequest {
 public:
  // The first request wins; later ones change nothing.
  void request(RestartPlan plan);
  std::optional<RestartPlan> pending() const;

 private:
  mutable std::mutex mutex_;
  std::optional<RestartPlan> plan_;
};

// Marks every descriptor past standard error close-on-exec, sets the plan's
// environment and executes the program again: in an installed copy its
// current version (which an update may have replaced), else this very
// executable. Answers only when that fails, with the system's error text.
std::string exec_restart(const RestartPlan& plan);

}  // namespace kestrova::shell
