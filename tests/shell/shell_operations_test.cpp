/*
 * Tests ShellOperations, which maps operation keys to handlers for one named window. It checks the
 * window's capability before any handler runs, reports argument errors and refusals as text in a
 * CommandResult, and passes each handler the scope of its grants. call waits on a promise for
 * invoke's callback. Gate lets the tests hold a blocking operation mid-run, so they can observe
 * that it answers from another thread and that shutdown releases it and then waits for it.
 */
#include "shell/shell_operations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrova::shell {
namespace {

app::CommandResult call(const ShellOperations& operations, const std::string& key,
                        Json args = Json::object()) {
  std::promise<app::CommandResult> answer;
  auto result = answer.get_future();
  operations.invoke(key, std::move(args), [&](app::CommandResult r) { answer.set_value(r); });
  return result.get();
}

TEST(ShellOperations, DecidesByTheCapabilityBeforeAnythingRuns) {
  ShellOperations operations("main");
  std::atomic<int> runs = 0;
  // Counts its runs and returns the key it was called under, so the answer shows which
  // registration ran.
  const auto counted = [&runs](const OperationCall& c) -> OrderedJson {
    ++runs;
    return c.args.command();
  };
  operations.add("plugin:process|exit", immediate(counted));
  operations.add("plugin:process|restart", immediate(counted));
  struct Case {
    std::string key;
    bool want_ok;
    OrderedJson want_value;
    std::string want_error;
  };
  // Exit is registered but still refused, and set_size gets the same refusal without any
  // registration, so the capability check comes first. Menu keys get a separate "not available"
  // answer.
  const Case cases[] = {
      {"plugin:process|restart", true, "plugin:process|restart", ""},
      {"plugin:process|exit", false, nullptr, "plugin:process|exit not allowed"},
      {"plugin:window|set_size", false, nullptr, "plugin:window|set_size not allowed"},
      {"plugin:menu|new", false, nullptr, "plugin:menu|new is not available in Kestrova"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto result = call(operations, c.key);
    EXPECT_EQ(result.ok, c.want_ok);
    EXPECT_EQ(result.value, c.want_value);
    EXPECT_EQ(result.error, c.want_error);
  }
  // Only the restart call ran, which proves the refused exit handler was never reached.
  EXPECT_EQ(runs, 1) << "a refused operation must not run";
}

TEST(ShellOperations, RefusesCallsFromAnotherWindow) {
  // The same key from a window named "settings" is refused with the capability refusal text.
  ShellOperations operations("settings");
  operations.add("plugin:app|version",
                 immediate([](const OperationCall&) -> OrderedJson { return "1.1.6"; }));
  const auto result = call(operations, "plugin:app|version");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "plugin:app|version not allowed");
}

TEST(ShellOperations, AnswersArgumentErrorsAndFailuresAsText) {
  ShellOperations operations("main");
  operations.add("plugin:dialog|open", immediate([](const OperationCall& c) -> OrderedJson {
                   return c.args.required<std::string>("title");
                 }));
  const auto missing = call(operations, "plugin:dialog|open");
  EXPECT_FALSE(missing.ok);
  // The handler's missing-key error is wrapped with the argument name and the operation key.
  EXPECT_EQ(missing.error,
            "invalid args `title` for command `plugin:dialog|open`: command plugin:dialog|open "
            "missing required key title");
  const auto good = call(operations, "plugin:dialog|open", Json{{"title", "Pick"}});
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.value, "Pick");
}

TEST(ShellOperations, HandsTheOperationTheScopeOfItsGrants) {
  ShellOperations operations("main");
  operations.add("plugin:http|fetch", immediate([](const OperationCall& c) -> OrderedJson {
                   return c.scope.allow.size();
                 }));
  // The value is the size of the allow list in the scope that main's grants give for this key.
  EXPECT_EQ(call(operations, "plugin:http|fetch").value, 2);
}

// A duplicate add throws std::logic_error rather than replacing the first handler.
TEST(ShellOperations, RegisteringAKeyTwiceIsAFault) {
  ShellOperations operations("main");
  const auto op = immediate([](const OperationCall&) -> OrderedJson { return nullptr; });
  operations.add("plugin:app|name", op);
  EXPECT_THROW(operations.add("plugin:app|name", op), std::logic_error);
}

// A blocking operation that waits until the test, or the shutdown hook, lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool open = false;

  // Marks the operation as started and wakes wait_started, then blocks on the same condition
  // variable until release sets open.
  void pass() {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void wait_started() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return started; });
  }
};

TEST(ShellOperations, BlockingOperationsAnswerFromAThreadOfTheirOwn) {
  Gate gate;
  ShellOperations operations("main");
  operations.add("plugin:updater|check",
                 operations.blocking([&gate](const OperationCall&) -> OrderedJson {
                   gate.pass();
                   return "checked";
                 }));
  std::promise<app::CommandResult> answer;
  auto result = answer.get_future();
  operations.invoke("plugin:updater|check", Json::object(),
                    [&](app::CommandResult r) { answer.set_value(r); });
  // invoke returned while the operation still waits: it did not run on this thread.
  gate.wait_started();
  gate.release();
  EXPECT_EQ(result.get().value, "checked");
}

TEST(ShellOperations, ShutdownEndsLongWorkThenWaitsForIt) {
  Gate gate;
  std::optional<app::CommandResult> answered;
  {
    ShellOperations operations("main");
    operations.add("plugin:http|fetch",
                   operations.blocking([&gate](const OperationCall&) -> OrderedJson {
                     gate.pass();
                     return "ended by shutdown";
                   }));
    // The hook is the only thing that opens the gate, so shutdown must run hooks before it waits
    // for the operation, or the test hangs.
    operations.on_shutdown([&gate] { gate.release(); });
    operations.invoke("plugin:http|fetch", Json::object(),
                      [&](app::CommandResult r) { answered = r; });
    gate.wait_started();
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->value, "ended by shutdown");
}

}  // namespace
}  // namespace kestrova::shell
