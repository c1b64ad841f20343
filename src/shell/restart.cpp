/*
 * Keeps at most one restart plan behind a mutex, for any thread to record, and turns a plan into
 * an exec of the program. exec_restart returns only when both exec attempts fail.
 */
#include "shell/restart.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "shell/update_install.h"
#include "utils/errors.h"

namespace kestrova::shell {

void RestartRequest::request(RestartPlan plan) {
  std::lock_guard lock(mutex_);
  if (!plan_) plan_ = std::move(plan);
}

std::optional<RestartPlan> RestartRequest::pending() const {
  std::lock_guard lock(mutex_);
  return plan_;
}

std::string exec_restart(const RestartPlan& plan) {
  if (plan.argv.empty()) return "nothing to restart";
  // Sockets, the database and the display connection must not live on in the new run.
  close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  for (const auto& [name, value] : plan.environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const auto& arg : plan.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  constexpr const char* kThisExecutable = "/proc/self/exe";
  std::error_code error;
  const auto running = std::filesystem::read_symlink(kThisExecutable, error);
  // The installed path may lead to a newer version; if that exec fails, the second execv runs this
  // process's own image.
  if (!error) execv(executable_to_restart(running).c_str(), argv.data());
  execv(kThisExecutable, argv.data());
  return os_error_text(errno);
}

}  // namespace kestrova::shell
