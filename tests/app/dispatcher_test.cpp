/*
 * Checks the Dispatcher against a table of test commands. It covers unknown names, the value or
 * error each command answers, which failures are logged, the order of answers when an asynchronous
 * command is slow, and how stopping reaches a running command. Answers collects results under a
 * mutex, since responders need not run on the test's thread. Each test reads the results only
 * after the dispatcher's scope has closed.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/command_table.h"

namespace kestrova::app {
namespace {

using commands::Args;
using namespace std::chrono_literals;

// Records the order in which answers arrive.
struct Answers {
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<CommandResult> results;
  // Each responder tags its result with a label, so tests can compare the order of arrival.
  Responder respond(std::string label) {
    return [this, label](CommandResult r) {
      std::lock_guard lock(mutex);
      order.push_back(label);
      results.push_back(std::move(r));
    };
  }
};

// Holds the asynchronous command until the later calls have answered, so the
// order of the answers does not depend on how busy the machine is.
std::promise<void> slow_may_answer;

// Lets the test know the command thread is inside "until_stop".
std::promise<void> until_stop_started;

// Sync commands throw CommandError for a refusal and logic_error for a fault; "slow" is the only
// asynchronous entry.
const Command kTestTable[] = {
    {"echo", Mode::kSync, [](const Args& a, AppState&) -> Json { return a.required<Json>("v"); }},
    {"fail", Mode::kSync,
     [](const Args&, AppState&) -> Json { throw CommandError("it failed: reason"); }},
    {"slow", Mode::kAsync,
     [](const Args&, AppState&) -> Json {
       // A std::promise can be fulfilled, and its future taken, only once, so the test that
       // releases this must run once per process. The 30 s bound keeps a missing release from
       // hanging the run.
       slow_may_answer.get_future().wait_for(30s);
       return "slow done";
     }},
    {"fail_with", Mode::kSync,
     [](const Args& a, AppState&) -> Json { throw CommandError(a.required<std::string>("text")); }},
    {"fault", Mode::kSync, [](const Args&, AppState&) -> Json { throw std::logic_error("bug"); }},
    // Runs until the program stops, as a long read does, or gives up after a bound.
    {"until_stop", Mode::kSync,
     [](const Args&, AppState& s) -> Json {
       until_stop_started.set_value();
       // Polls the flag every millisecond; "ran on" after 30 s means the stop never reached the
       // command.
       const auto give_up = std::chrono::steady_clock::now() + 30s;
       while (!s.stopping && std::chrono::steady_clock::now() < give_up)
         std::this_thread::sleep_for(1ms);
       return s.stopping ? "stopped" : "ran on";
     }},
};

TEST(Dispatcher, UnknownNamesAreNotMatchedLooselyAndNothingRuns) {
  AppState state("/nonexistent");
  Dispatcher dispatcher(state, kTestTable);
  // A different case, a leading or trailing space, a prefix and the empty name must all miss. The
  // responder fails the test if any of them is called.
  for (std::string name : {"Echo", "echo ", " echo", "ech", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dispatcher.dispatch(name, Json::object(), [](CommandResult) { FAIL(); }));
  }
}

TEST(Dispatcher, AnswersValuesAndErrorTexts) {
  AppState state("/nonexistent");
  Answers answers;
  {
    Dispatcher dispatcher(state, kTestTable);
    ASSERT_TRUE(dispatcher.dispatch("echo", {{"v", {1, 2}}}, answers.respond("echo")));
    ASSERT_TRUE(dispatcher.dispatch("fail", Json::object(), answers.respond("fail")));
    // echo without "v" answers with the argument error rather than throwing out of dispatch.
    ASSERT_TRUE(dispatcher.dispatch("echo", Json::object(), answers.respond("missing")));
    ASSERT_TRUE(dispatcher.dispatch("fault", Json::object(), answers.respond("fault")));
  }
  ASSERT_EQ(answers.results.size(), 4u);
  EXPECT_TRUE(answers.results[0].ok);
  EXPECT_EQ(answers.results[0].value, Json({1, 2}));
  EXPECT_FALSE(answers.results[1].ok);
  EXPECT_EQ(answers.results[1].error, "it failed: reason");
  EXPECT_EQ(answers.results[2].error,
            "invalid args `v` for command `echo`: command echo missing required key v");
  // The logic_error is answered as a failure; only the ok flag is checked.
  EXPECT_FALSE(answers.results[3].ok);
}

// The page words system failures its own way: their raw text must stay in
// the log, while our own refusals (a duplicate, a missing archive) do not
// fill it.
TEST(Dispatcher, LogsTheRawTextOfSystemFailuresOnly) {
  struct Case {
    const char* text;
    bool logged;
  };
  const Case cases[] = {
      {"No space left on device (os error 28)", true},
      {"Cannot create directory: Read-only file system (os error 30)", true},
      {"pre-update snapshot failed: database or disk is full", true},
      {"Write error: No space left on device", true},
      {"open failed: unable to open database file", true},
      {"duplicate:d-1", false},
      {"Archive not found", false},
  };
  AppState state("/nonexistent");
  Dispatcher dispatcher(state, kTestTable);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ::testing::internal::CaptureStderr();
    // fail_with throws its own text, so each row checks that the answer carries the text unchanged
    // while stderr differs.
    const auto result = call_and_wait(dispatcher, "fail_with", {{"text", c.text}});
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, c.text);
    // A logged row is one line with the command's name and the raw text; a refusal leaves stderr
    // empty.
    EXPECT_EQ(logged, c.logged ? "[dispatch] fail_with failed: " + std::string(c.text) + "\n" : "");
  }
}

TEST(Dispatcher, SlowAsyncCommandAnswersAfterLaterSyncCalls) {
  AppState state("/nonexistent");
  Answers answers;
  {
    Dispatcher dispatcher(state, kTestTable);
    // "slow" is dispatched first, yet it must answer last.
    dispatcher.dispatch("slow", Json::object(), answers.respond("slow"));
    dispatcher.dispatch("echo", {{"v", 1}}, answers.respond("echo1"));
    // "slow" is released only after echo2 has answered, so its answer cannot come before either
    // echo.
    dispatcher.dispatch("echo", {{"v", 2}}, [record = answers.respond("echo2")](CommandResult r) {
      record(std::move(r));
      slow_may_answer.set_value();
    });
  }
  EXPECT_EQ(answers.order, (std::vector<std::string>{"echo1", "echo2", "slow"}));
}

TEST(Dispatcher, StoppingTellsTheRunningCommandBeforeWaitingForIt) {
  AppState state("/nonexistent");
  Answers answers;
  {
    Dispatcher dispatcher(state, kTestTable);
    dispatcher.dispatch("until_stop", Json::object(), answers.respond("until_stop"));
    // Waits until the command is running, so the stop flag has to reach it mid-run.
    until_stop_started.get_future().wait();
    // The flag is still false while the dispatcher lives; only its end sets it.
    EXPECT_FALSE(state.stopping);
  }
  ASSERT_EQ(answers.results.size(), 1u);
  // "stopped" shows the flag was set before the end waited on the command; waiting first would
  // give "ran on" after 30 s.
  EXPECT_EQ(answers.results[0].value, "stopped");
}

TEST(Dispatcher, AbortChatSetsTheFlagEveryTime) {
  AppState state("/nonexistent");
  Answers answers;
  {
    Dispatcher dispatcher(state, command_table());
    // Called twice, so a repeated abort must also answer ok with null and leave the flag set.
    dispatcher.dispatch("abort_ollama_chat", Json::object(), answers.respond("a"));
    dispatcher.dispatch("abort_ollama_chat", Json::object(), answers.respond("b"));
  }
  ASSERT_EQ(answers.results.size(), 2u);
  for (const auto& r : answers.results) {
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
  }
  EXPECT_TRUE(state.chat_abort.load());
}

}  // namespace
}  // namespace kestrova::app
