#pragma once
// Runs page calls by name. Synchronous commands run one at a time, in
// arrival order, on the command thread; asynchronous ones each run on a
// thread of their own, so a slow model request never holds up the rest.
#include <concepts>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/state.h"
#include "commands/args.h"
#include "utils/json_writer.h"

namespace kestrova::app {

struct CommandResult {
  bool ok = true;
  OrderedJson value;  // when ok; records keep their declared key order
  std::string error;  // the one text the page sees otherwise
  // When ok and the command wrote its answer as text: sent as it stands, and `value` is null.
  std::optional<std::string> written = std::nullopt;

  // The answer as the page receives it.
  std::string value_text() const;
};

// What a command answers: a value, or the text of one it wrote itself.
struct CommandAnswer {
  // Anything a JSON value is made of, as commands return it.
  template <class Value>
  requires std::constructible_from<OrderedJson, Value&&> CommandAnswer(Value&& value)
      : value(std::forward<Value>(value)) {}
  CommandAnswer(JsonText text) : written(std::move(text.text)) {}

  OrderedJson value;
  std::optional<std::string> written;
};

using Responder = std::function<void(CommandResult)>;
using CommandFn = std::function<CommandAnswer(const commands::Args&, AppState&)>;

enum class Mode { kSync, kAsync };

struct Command {
  std::string_view name;
  Mode mode;
  CommandFn run;
};

class Dispatcher {
 public:
  Dispatcher(AppState& state, std::span<const Command> table);
  // Sets the state's `stopping`, so that long reads end early, then finishes
  // queued and running calls before it returns.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // False when `name` is not a command (the caller answers not-found);
  // otherwise `respond` is called exactly once, now or later, on any thread.
  bool dispatch(const std::string& name, Json args, Responder respond);

  bool knows(const std::string& name) const { return table_.count(name) > 0; }

 private:
  void run_command_thread();
  void reap_finished_tasks();
  CommandResult run(const Command& command, const std::string& name, Json args);

  AppState& state_;
  std::map<std::string, Command, std::less<>> table_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> sync_queue_;
  bool stopping_ = false;
  std::thread command_thread_;

  std::mutex tasks_mutex_;
  std::condition_variable tasks_done_;
  std::vector<std::thread> tasks_;
  std::vector<std::thread::id> finished_;
  size_t running_tasks_ = 0;
};

// Dispatches and waits for the answer; nothing when `name` is not a command.
// For callers that live off the page's channels: tests, benchmarks. A written
// answer is read back into `value`, so they see every answer as a value.
std::optional<CommandResult> call_and_wait(Dispatcher& dispatcher, const std::string& name,
                                           Json args);

}  // namespace kestrova::app
