// The model server's commands as the page calls them, by name, against the fake server.
#include "commands/ai_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "support/library_commands.h"
#include "support/service_fakes.h"

namespace kestrova {
namespace {

using testing::FakeModelServer;

class AiCommands : public ::testing::Test {
 protected:
  AiCommands() {
    // Each event is stored as "name payload". The mutex guards events_ between this subscriber and
    // events(), since a dispatched chat sends its events while the test reads them.
    commands.state.events.subscribe([this](const std::string& name, const OrderedJson& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(name + " " + payload.dump());
    });
  }

  void use_server(const FakeModelServer& server) {
    // A trailing slash is added to the fake's URL, and the commands still reach the server with
    // it.
    commands.ok("set_ollama_base_url", {{"url", server.url() + "/"}});
  }
  // Returns a copy taken under the lock, so the caller can compare it while events keep arriving.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  testing::LibraryCommands commands;

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

const Json kHello = Json::array({{{"role", "user"}, {"content", "Hi"}}});

TEST_F(AiCommands, ListAndCompleteAgainstTheCurrentBaseUrl) {
  // The reply wraps its JSON in a think block. ollama_complete answers only the JSON that follows
  // it, {"ok":true}.
  FakeModelServer server(R"({"models":["qwen3:8b"],"reply":"<think>x</think> {\"ok\":true}"})");
  use_server(server);
  EXPECT_EQ(commands.ok("check_ollama", Json::object()).dump(), R"(["qwen3:8b"])");
  EXPECT_EQ(commands.ok("get_ollama_models", Json::object()).dump(), R"(["qwen3:8b"])");
  EXPECT_EQ(commands.ok("ollama_complete", {{"model", "qwen3:8b"}, {"messages", kHello}}),
            R"({"ok":true})");
  // A null or 90-second timeoutSecs answers the same as leaving it out.
  EXPECT_EQ(commands.ok("ollama_complete",
                        {{"model", "qwen3:8b"}, {"messages", kHello}, {"timeoutSecs", nullptr}}),
            R"({"ok":true})");
  EXPECT_EQ(commands.ok("ollama_complete",
                        {{"model", "qwen3:8b"}, {"messages", kHello}, {"timeoutSecs", 90}}),
            R"({"ok":true})");
}

TEST_F(AiCommands, BadArgumentsAndAPoisonedLockFailBeforeAnyRequestOrEvent) {
  testing::TempDir dir;
  const std::string record = (dir / "requests.jsonl").string();
  // The fake records each request it receives in requests.jsonl. Comparing the file before and
  // after the refused calls shows that none was sent.
  FakeModelServer server(Json{{"record", record}}.dump());
  use_server(server);
  const std::string before = testing::read_file(record);
  struct Case {
    std::string_view name;
    std::string command;
    Json args;
    std::string want_start;
  };
  const Case cases[] = {
      {"a message without content",
       "ollama_chat",
       {{"model", "qwen3:8b"}, {"messages", {{{"role", "user"}}}}},
       "invalid args `messages` for command `ollama_chat`"},
      {"a message that is not an object",
       "ollama_chat",
       {{"model", "qwen3:8b"}, {"messages", {"Hi"}}},
       "invalid args `messages` for command `ollama_chat`"},
      {"a content that is not text",
       "ollama_complete",
       {{"model", "qwen3:8b"}, {"messages", {{{"role", "user"}, {"content", 1}}}}},
       "invalid args `messages` for command `ollama_complete`"},
      {"no model",
       "ollama_chat",
       {{"messages", kHello}},
       "invalid args `model` for command `ollama_chat`"},
      {"a negative time-out",
       "ollama_complete",
       {{"model", "qwen3:8b"}, {"messages", kHello}, {"timeoutSecs", -1}},
       "invalid args `timeoutSecs` for command `ollama_complete`"},
      {"a fractional time-out",
       "ollama_complete",
       {{"model", "qwen3:8b"}, {"messages", kHello}, {"timeoutSecs", 1.5}},
       "invalid args `timeoutSecs` for command `ollama_complete`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = commands.call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.starts_with(c.want_start)) << result.error;
  }
  EXPECT_EQ(testing::read_file(record), before) << "no request was sent";

  // A throw inside runtime_config.with poisons that lock. The three commands below then fail with
  // the poisoned-lock text instead of reaching the server.
  EXPECT_THROW(commands.state.runtime_config.with(
                   [](services::RuntimeConfig&) -> int { throw std::logic_error("fault"); }),
               std::logic_error);
  for (const std::string command : {"ollama_chat", "ollama_complete", "check_ollama"}) {
    SCOPED_TRACE(command);
    const auto result = commands.call(command, {{"model", "qwen3:8b"}, {"messages", kHello}});
    EXPECT_EQ(result.error, "poisoned lock: another task failed inside");
  }
  // Neither the refused calls nor the poisoned calls emitted any event.
  EXPECT_TRUE(events().empty());
}

TEST_F(AiCommands, AnAbortWhileNoChatRunsDoesNotStopTheNextOne) {
  FakeModelServer server(R"({"reply":"a b"})");
  use_server(server);
  // An abort sent while no chat runs must not carry over. The chat below still streams both tokens
  // and its done event.
  commands.ok("abort_ollama_chat", Json::object());
  EXPECT_EQ(commands.ok("ollama_chat", {{"model", "qwen3:8b"}, {"messages", kHello}}), nullptr);
  EXPECT_EQ(events(),
            (std::vector<std::string>{R"(ollama-token {"content":"a "})",
                                      R"(ollama-token {"content":"b"})", "ollama-done {}"}));
}

TEST_F(AiCommands, AbortStopsAChatWhoseServerFellSilent) {
  // The fake sends this first token line, then stalls after exactly its bytes, so the done line
  // never arrives on its own.
  const std::string first = "{\"message\":{\"content\":\"one \"}}\n";
  FakeModelServer server(
      Json{{"routes",
            {{"POST /api/chat",
              {{"body", first + "{\"done\":true}\n"}, {"stall_after_bytes", first.size()}}}}}}
          .dump());
  use_server(server);
  std::promise<app::CommandResult> answer;
  auto answered = answer.get_future();
  // dispatch returns at once and the answer arrives later through the callback, which fulfils the
  // promise. This lets the test abort while the chat is still running.
  ASSERT_TRUE(
      commands.dispatcher.dispatch("ollama_chat", {{"model", "qwen3:8b"}, {"messages", kHello}},
                                   [&](app::CommandResult r) { answer.set_value(std::move(r)); }));
  // Waiting for the first token makes sure the chat is under way before the abort is sent.
  ASSERT_TRUE(testing::eventually([&] { return !events().empty(); }));
  commands.ok("abort_ollama_chat", Json::object());
  // Thirty seconds bounds the wait, so a chat that ignores the abort fails the test instead of
  // hanging it.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the chat did not stop";
  const app::CommandResult result = answered.get();
  // An aborted chat answers success with null. Its events end with ollama-done right after the one
  // token received.
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, nullptr);
  EXPECT_EQ(events(),
            (std::vector<std::string>{R"(ollama-token {"content":"one "})", "ollama-done {}"}));
}

TEST_F(AiCommands, AFailedChatAnswersTheTextOfItsErrorEvent) {
  // A default fake server, to which the model missing:1b is unknown and answers HTTP 404.
  FakeModelServer server;
  use_server(server);
  const auto result = commands.call("ollama_chat", {{"model", "missing:1b"}, {"messages", kHello}});
  EXPECT_FALSE(result.ok);
  const std::string text =
      R"(Ollama responded with HTTP 404 Not Found: model "missing:1b" not found, try pulling it first)";
  // The command's error is exactly the message of the ollama-error event, which is the only event
  // emitted.
  EXPECT_EQ(result.error, text);
  EXPECT_EQ(events(),
            (std::vector<std::string>{"ollama-error " + OrderedJson{{"message", text}}.dump()}));
}

}  // namespace
}  // namespace kestrova
