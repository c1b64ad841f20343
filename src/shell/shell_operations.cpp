/*
 * Holds the shell's operations by key and runs each call only after the window's capability allows
 * it. invoke authorizes first, then looks the key up and passes the granted scope along with the
 * arguments. immediate wraps a function that answers on the caller's thread, and blocking wraps
 * one that answers from a thread of its own. Those threads are kept in tasks_, reaped as new ones
 * start, and joined by the destructor after the shutdown hooks have run.
 */
#include "shell/shell_operations.h"

#include <stdexcept>

namespace kestrova::shell {

namespace {

app::CommandResult failure(std::string text) { return {false, nullptr, std::move(text)}; }

// Only std::exception types become a failure result carrying their what() text; any other thrown
// type leaves this function uncaught.
app::CommandResult run_to_result(const std::function<OrderedJson(const OperationCall&)>& run,
                                 const OperationCall& call) {
  try {
    return {true, run(call), {}};
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

}  // namespace

std::string not_allowed_text(std::string_view key) { return std::string(key) + " not allowed"; }

Operation immediate(std::function<OrderedJson(const OperationCall&)> run) {
  return [run = std::move(run)](OperationCall call, app::Responder respond) {
    respond(run_to_result(run, call));
  };
}

ShellOperations::ShellOperations(std::string_view window_label) : window_label_(window_label) {}

ShellOperations::~ShellOperations() {
  for (const auto& hook : shutdown_hooks_) hook();
  std::lock_guard lock(tasks_mutex_);
  for (auto& task : tasks_) task.thread.join();
}

Operation ShellOperations::blocking(std::function<OrderedJson(const OperationCall&)> run) {
  // Captures this, so the returned operation may only be called while this object lives.
  return [this, run = std::move(run)](OperationCall call, app::Responder respond) {
    start_task([run, call = std::move(call), respond = std::move(respond)] {
      respond(run_to_result(run, call));
    });
  };
}

void ShellOperations::on_shutdown(std::function<void()> hook) {
  shutdown_hooks_.push_back(std::move(hook));
}

void ShellOperations::start_task(std::function<void()> work) {
  std::lock_guard lock(tasks_mutex_);
  // Threads that have finished are joined here, so the list stays short.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (!*it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = tasks_.erase(it);
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  // done is shared, so the flag the thread sets stays valid after the list entry is erased; it is
  // set only once work has returned, so joining a reaped thread does not wait.
  tasks_.push_back({std::thread([work = std::move(work), done] {
                      work();
                      *done = true;
                    }),
                    done});
}

void ShellOperations::add(std::string key, Operation run) {
  if (!operations_.emplace(key, std::move(run)).second)
    throw std::logic_error("shell operation registered twice: " + key);
}

void ShellOperations::invoke(const std::string& key, Json args, app::Responder respond) const {
  // Authorization comes before the lookup, so an ungranted key is refused the same way whether or
  // not it is registered.
  auto scope = authorize_operation(key, window_label_);
  if (!scope) return respond(failure(not_allowed_text(key)));
  const auto found = operations_.find(key);
  if (found == operations_.end())
    return respond(failure(key + " is not available in " + std::string(kProductName)));
  found->second(OperationCall{commands::Args(key, std::move(args)), std::move(*scope)},
                std::move(respond));
}

}  // namespace kestrova::shell
