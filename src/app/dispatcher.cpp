/*
 * Routes page calls to their commands: synchronous ones queue for the single command thread, and
 * asynchronous ones each get a thread of their own. Both paths end in run, which asks
 * claim_refusal first, calls the command and turns any thrown exception into error text for the
 * responder. Each asynchronous thread records its id in finished_ when it is done, and the next
 * dispatch or the destructor joins it.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <future>

#include "app/library_claim.h"
#include "app/library_damage.h"
#include "app/system_fault.h"

namespace kestrova::app {

Dispatcher::Dispatcher(AppState& state, std::span<const Command> table) : state_(state) {
  // Each entry is stored under its name, and emplace keeps the first when two entries share a
  // name. The command thread starts only after the map is full.
  for (const auto& command : table) table_.emplace(std::string(command.name), command);
  command_thread_ = std::thread([this] { run_command_thread(); });
}

Dispatcher::~Dispatcher() {
  state_.stopping = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  command_thread_.join();
  // Waits until every asynchronous call has left its final locked step, then joins them all.
  std::unique_lock lock(tasks_mutex_);
  tasks_done_.wait(lock, [this] { return running_tasks_ == 0; });
  for (auto& t : tasks_) t.join();
}

bool Dispatcher::dispatch(const std::string& name, Json args, Responder respond) {
  auto found = table_.find(name);
  if (found == table_.end()) return false;
  const Command& command = found->second;
  // The command is captured by reference, which stays valid because map nodes do not move and the
  // map is not changed after construction; name and args are copied.
  auto job = [this, &command, name, args = std::move(args),
              respond = std::move(respond)]() mutable {
    respond(run(command, name, std::move(args)));
  };
  if (command.mode == Mode::kSync) {
    {
      std::lock_guard lock(mutex_);
      sync_queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }
  // Threads of asynchronous calls that have already finished are joined before another starts, so
  // tasks_ does not keep growing.
  reap_finished_tasks();
  std::lock_guard lock(tasks_mutex_);
  // The call is counted before its thread starts, so the destructor waits for it even if it has
  // not begun.
  ++running_tasks_;
  tasks_.emplace_back([this, job = std::move(job)]() mutable {
    job();
    std::lock_guard lock(tasks_mutex_);
    finished_.push_back(std::this_thread::get_id());
    --running_tasks_;
    tasks_done_.notify_all();
  });
  return true;
}

void Dispatcher::reap_finished_tasks() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(tasks_mutex_);
    for (auto id : finished_) {
      auto it =
          std::find_if(tasks_.begin(), tasks_.end(), [id](auto& t) { return t.get_id() == id; });
      if (it == tasks_.end()) continue;
      done.push_back(std::move(*it));
      tasks_.erase(it);
    }
    finished_.clear();
  }
  // The joins happen outside the lock, so they never hold up other dispatches.
  for (auto& t : done) t.join();
}

void Dispatcher::run_command_thread() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !sync_queue_.empty(); });
      // An empty queue here means stopping with nothing left, so queued synchronous calls still
      // run during shutdown.
      if (sync_queue_.empty()) return;
      job = std::move(sync_queue_.front());
      sync_queue_.pop_front();
    }
    job();
  }
}

// The page asks it to tell why the library is closed, which holds once the claim is lost too.
constexpr std::string_view kAnswersWithoutTheLibrary = "get_db_init_error";

CommandResult Dispatcher::run(const Command& command, const std::string& name, Json args) {
  // Every command except this one is refused whenever claim_refusal answers a text.
  if (name != kAnswersWithoutTheLibrary)
    if (auto refusal = claim_refusal(state_)) return {false, nullptr, std::move(*refusal)};
  try {
    commands::Args decoded(name, std::move(args));
    CommandAnswer answer = command.run(decoded, state_);
    return {true, std::move(answer.value), {}, std::move(answer.written)};
  } catch (const std::exception& e) {
    // Only faults that names_a_system_fault recognises are logged; the page gets
    // library_failure_text either way.
    if (names_a_system_fault(e.what()))
      std::fprintf(stderr, "[dispatch] %s failed: %s\n", name.c_str(), e.what());
    return {false, nullptr, library_failure_text(state_, e)};
  } catch (...) {
    std::fprintf(stderr, "[dispatch] %s failed with an unknown fault\n", name.c_str());
    return {false, nullptr, "internal error in " + name};
  }
}

std::optional<CommandResult> call_and_wait(Dispatcher& dispatcher, const std::string& name,
                                           Json args) {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  // The promise is captured by reference; future.get below blocks until the responder has set it.
  if (!dispatcher.dispatch(name, std::move(args),
                           [&](CommandResult r) { answer.set_value(std::move(r)); })) {
    return std::nullopt;
  }
  CommandResult result = future.get();
  // written stays set, so value_text still returns the text as it was sent.
  if (result.written) result.value = OrderedJson::parse(*result.written);
  return result;
}

std::string CommandResult::value_text() const {
  if (written) return *written;
  // Compact output; replace puts a replacement character in place of invalid UTF-8 instead of
  // throwing.
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace kestrova::app
