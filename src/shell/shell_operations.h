#pragma once
// The shell's own operations, called by the page as "plugin:<module>|<operation>".
// Every call is first decided by the window's capability: a key it does not
// grant is refused, whatever this program provides; a granted key that no
// front registered answers that it is not available here.
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "commands/args.h"
#include "shell/app_config.h"

namespace kestrova::shell {

struct OperationCall {
  commands::Args args;   // the call's named arguments, read with the command's error texts
  OperationScope scope;  // what the granting scopes allow (the loopback URLs for fetch)
};

// Answers through `respond` exactly once, now or later, on any thread. An
// operation that must not block the caller hands its work on and answers later.
using Operation = std::function<void(OperationCall call, app::Responder respond)>;

// An operation that answers at once on the caller's thread; its exception
// becomes the error text the page receives.
Operation immediate(std::function<OrderedJson(const OperationCall&)> run);

class ShellOperations {
 public:
  // Calls are decided for the window with this label.
  explicit ShellOperations(std::string_view window_label);
  // Runs the shutdown hooks, then waits for the operations still blocking.
  ~ShellOperations();
  ShellOperations(const ShellOperations&) = delete;
  ShellOperations& operator=(const ShellOperations&) = delete;

  // Registers `run` under `key`; a key registered twice is a programming fault
  // (std::logic_error).
  void add(std::string key, Operation run);

  // Decides and runs one call; `respond` is called exactly once.
  void invoke(const std::string& key, Json args, app::Responder respond) const;

  // An operation that may block (network, disk): each call runs on a thread
  // of its own, which the destructor waits for.
  Operation blocking(std::function<OrderedJson(const OperationCall&)> run);

  // Called first by the destructor: ends long work (a download) so the wait is short.
  void on_shutdown(std::function<void()> hook);

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void start_task(std::function<void()> work);

  const std::string window_label_;
  std::map<std::string, Operation, std::less<>> operations_;
  std::vector<std::function<void()>> shutdown_hooks_;
  std::mutex tasks_mutex_;
  std::list<Task> tasks_;
};

// The text a refused call answers: "<key> not allowed".
std::string not_allowed_text(std::string_view key);

}  // namespace kestrova::shell
