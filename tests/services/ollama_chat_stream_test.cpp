/*
 * Tests stream_chat against a fake model server by the events it hands to a sink: one token event
 * for each piece of reply text, then one done event, or an error event that ends the stream
 * instead. EventLog gathers those events under a mutex, since the stop tests run stream_chat on
 * another thread through std::async. chat_script builds the fake's script, and chat_requests reads
 * back the requests the fake wrote to its record file, one JSON object per line. In the stop tests
 * the test thread sets the atomic only after the fake has recorded the request, and expects the
 * call to return without throwing.
 */
#include "services/ollama_chat_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>

#include "support/service_fakes.h"
#include "support/unanswered_port.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

using testing::FakeModelServer;

// The events a stream sent, as "name payload" texts, from any thread.
class EventLog {
 public:
  // The sink captures this, so the EventLog must outlive every stream that holds the sink.
  ChatEventSink sink() {
    return [this](const std::string& name, const OrderedJson& payload) {
      std::lock_guard lock(mutex_);
      // dump() gives compact JSON, so each event can be compared as an exact string such as
      // ollama-token {"content":"a"}.
      events_.push_back(name + " " + payload.dump());
    };
  }
  // Returns a copy taken under the lock, so a caller can compare it while the stream thread keeps
  // appending.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Builds an expected token event in the same "name payload" form the sink records; token("a")
// gives ollama-token {"content":"a"}.
std::string token(const std::string& content) {
  return "ollama-token " + OrderedJson{{"content", content}}.dump();
}
const std::string kDone = "ollama-done {}";
std::string error_event(const std::string& message) {
  return "ollama-error " + OrderedJson{{"message", message}}.dump();
}

// A streamed chat reply of exactly `body`, sent as the route's behaviour says.
std::string chat_script(const std::string& body, Json behaviour = Json::object()) {
  // Setting body replaces any body already in behaviour, while its other keys such as chunk_bytes
  // or stall_after_bytes stay on the same route.
  behaviour["body"] = body;
  return Json{{"routes", {{"POST /api/chat", behaviour}}}}.dump();
}

const std::vector<OllamaMessage> kQuestion = {{"user", "Hello"}};

// The chat requests the fake recorded in `record`.
std::vector<Json> chat_requests(const std::filesystem::path& record) {
  std::vector<Json> found;
  // A fake that never received a request may not have written the file; that case answers an empty
  // list rather than failing to read.
  if (!std::filesystem::exists(record)) return found;
  std::istringstream lines(testing::read_file(record));
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are skipped because Json::parse would throw on them.
    if (line.empty()) continue;
    Json request = Json::parse(line);
    // The record can hold requests to other paths; only chat requests are counted.
    if (request.at("path") == "/api/chat") found.push_back(std::move(request));
  }
  return found;
}

TEST(StreamChat, TurnsEveryPieceOfTextIntoATokenAndEndsWithOneDone) {
  struct Case {
    std::string_view name;
    std::string script;
    std::vector<std::string> want;
  };
  // Scripts with "reply" let the fake build the streamed lines itself, while chat_script sends the
  // given body byte for byte; the expectations show that an empty content string, a non-JSON line
  // or a line of another shape gives no token.
  const Case cases[] = {
      {"one line a piece",
       R"({"reply":"Hello big world"})",
       {token("Hello "), token("big "), token("world"), kDone}},
      {"pieces of three bytes split lines and characters",
       R"({"reply":"été 日本語","routes":{"POST /api/chat":{"chunk_bytes":3}}})",
       {token("été "), token("日本語"), kDone}},
      {"CRLF, blank lines, a line that is not JSON, empty content",
       chat_script("{\"message\":{\"content\":\"a\"}}\r\n\r\n\n  \nnot json\n"
                   "{\"message\":{\"content\":\"\"}}\r\n{\"message\":{\"content\":\"b\"}}\r\n"),
       {token("a"), token("b"), kDone}},
      {"text and done on one line, nothing read after it",
       chat_script("{\"message\":{\"content\":\"last\"},\"done\":true}\n"
                   "{\"message\":{\"content\":\"after\"}}\n{\"done\":true}\n"),
       {token("last"), kDone}},
      {"no done line, and a last line without a line feed",
       chat_script("{\"message\":{\"content\":\"x\"},\"done\":false}\n"
                   "{\"message\":{\"content\":\"lost\"},\"done\":true}"),
       {token("x"), kDone}},
      {"lines of other shapes are skipped",
       chat_script("[1]\n{\"message\":{\"content\":3}}\n{\"message\":\"x\"}\n"
                   "{\"done\":\"true\",\"error\":null}\n{\"message\":{\"content\":\"ok\"}}\n"),
       {token("ok"), kDone}},
      {"a line with a repeated member is skipped",
       chat_script("{\"message\":{\"content\":\"a\",\"content\":\"b\"}}\n"
                   "{\"message\":{\"content\":\"c\"}}\n"),
       {token("c"), kDone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.script);
    EventLog log;
    // stop never becomes true here, so each stream runs until the reply's done line or its end and
    // returns normally.
    const std::atomic<bool> stop{false};
    stream_chat(server.url(), "qwen3:8b", kQuestion, stop, log.sink());
    EXPECT_EQ(log.events(), c.want);
  }
}

TEST(StreamChat, SendsTheStreamingRequest) {
  testing::TempDir dir;
  const std::string record = (dir / "requests.jsonl").string();
  FakeModelServer server(Json{{"record", record}}.dump());
  const std::atomic<bool> stop{false};
  EventLog log;
  stream_chat(server.url(), "qwen3:8b", {{"system", "Be brief."}, {"user", "Hi"}}, stop,
              log.sink());
  const auto sent = chat_requests(record);
  // Exactly one chat request is expected, so the stream makes no retry or second request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0].at("body"),
      R"({"messages":[{"content":"Be brief.","role":"system"},{"content":"Hi","role":"user"}],)"
      R"("model":"qwen3:8b","options":{"think":false},"stream":true,"think":false})");
}

TEST(StreamChat, AFailedExchangeSendsOneErrorWithTheTextItFailsWith) {
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  const std::string first = "{\"message\":{\"content\":\"partial \"}}\n";
  // The content alone is kMaxChatLineBytes bytes, so with the JSON around it and the line feed the
  // line is longer than the bound.
  const std::string overlong = R"({"message":{"content":")" + std::string(kMaxChatLineBytes, 'x') +
                               R"("}})"
                               "\n";
  struct Case {
    std::string_view name;
    // With no script, no fake is started and the stream is pointed at a port nothing answers on.
    std::optional<std::string> script;  // none: nothing listens
    std::string model;
    std::vector<std::string> want_tokens;
    // An empty want_error checks only that some text came back, since a refused connection's
    // wording is the client library's own.
    std::string want_error;  // empty: the client's own text
  };
  const Case cases[] = {
      {"a model the server lacks",
       "{}",
       "missing:1b",
       {},
       R"(Ollama responded with HTTP 404 Not Found: model "missing:1b" not found, try pulling it first)"},
      {"a failed status",
       R"({"routes":{"POST /api/chat":{"status":500}}})",
       "qwen3:8b",
       {},
       "Ollama responded with HTTP 500 Internal Server Error: scripted failure"},
      {"a failed status whose body never ends",
       R"({"routes":{"POST /api/chat":{"status":500,"stall_after_bytes":0}}})",
       "qwen3:8b",
       {},
       "Ollama responded with HTTP 500 Internal Server Error"},
      {"an error line cuts the answer short; nothing after it is read",
       chat_script(first +
                   "{\"error\":\"an error was encountered while running the model: unexpected "
                   "EOF\"}\n{\"message\":{\"content\":\"after\"}}\n{\"done\":true}\n"),
       "qwen3:8b",
       {token("partial ")},
       "an error was encountered while running the model: unexpected EOF"},
      {"the server's error line midway through its answer",
       R"({"reply":"one two three","routes":{"POST /api/chat":{
           "error_line":"model runner has unexpectedly stopped","error_after_lines":2}}})",
       "qwen3:8b",
       {token("one "), token("two ")},
       "model runner has unexpectedly stopped"},
      {"a line over the bound after a token, then a good one",
       chat_script(first + overlong + "{\"message\":{\"content\":\"next\"}}\n",
                   {{"chunk_bytes", 65536}}),
       "qwen3:8b",
       {token("partial ")},
       model_line_too_long_text()},
      {"a line that never ends",
       Json{{"routes", {{"POST /api/chat", {{"flood_bytes", size_t{200} << 20}}}}}}.dump(),
       "qwen3:8b",
       {},
       model_line_too_long_text()},
      {"nothing listens", std::nullopt, "qwen3:8b", {}, ""},
      {"the body breaks off after a line",
       chat_script(first + "{\"message\":{\"content\":\"never\"}}\n",
                   {{"stall_after_bytes", first.size()}, {"stall_ms", 50}}),
       "qwen3:8b",
       {token("partial ")},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FakeModelServer> server;
    if (c.script) server.emplace(*c.script);
    EventLog log;
    const std::atomic<bool> stop{false};
    std::string error;
    try {
      stream_chat(server ? server->url() : unreachable, c.model, kQuestion, stop, log.sink());
      // Each case must end in a CommandError; reaching this line means the stream returned
      // instead.
      ADD_FAILURE() << "the stream succeeded";
    } catch (const CommandError& e) {
      error = e.what();
    }
    if (c.want_error.empty()) {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(error, c.want_error);
    }
    std::vector<std::string> want = c.want_tokens;
    // The error event must carry the same text as the exception, and come once after the tokens,
    // with no done event.
    want.push_back(error_event(error));
    EXPECT_EQ(log.events(), want);
  }
}

TEST(StreamChat, AStopEndsAStalledStreamWithOneDone) {
  const std::string first = "{\"message\":{\"content\":\"one \"}}\n";
  struct Case {
    std::string_view name;
    size_t stall_after_bytes;
    std::vector<std::string> before_stop;
  };
  const Case cases[] = {
      {"silent after its head", 0, {}},
      {"silent after a line", first.size(), {token("one ")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto record = dir / "requests.jsonl";
    // The body stops after stall_after_bytes bytes, so the second line never arrives and the
    // stream stays blocked until stop is set.
    Json script = Json::parse(chat_script(first + "{\"message\":{\"content\":\"two\"}}\n",
                                          {{"stall_after_bytes", c.stall_after_bytes}}));
    script["record"] = record.string();
    FakeModelServer server(script.dump());
    EventLog log;
    std::atomic<bool> stop{false};
    auto streaming = std::async(std::launch::async, [&] {
      stream_chat(server.url(), "qwen3:8b", kQuestion, stop, log.sink());
    });
    // Waits until the fake has the request and the events before the stall have arrived, so stop
    // is set while the stream is waiting for more body, not before it has begun.
    ASSERT_TRUE(testing::eventually(
        [&] { return !chat_requests(record).empty() && log.events() == c.before_stop; }));
    stop = true;
    // The bounded wait makes a stream that ignores stop fail the test instead of hanging it.
    ASSERT_EQ(streaming.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the stream did not stop";
    // A stop is not a failure: nothing is thrown and one done event follows whatever tokens
    // already came.
    EXPECT_NO_THROW(streaming.get());
    std::vector<std::string> want = c.before_stop;
    want.push_back(kDone);
    EXPECT_EQ(log.events(), want);
  }
}

TEST(StreamChat, AStopEndsAConnectionAttemptThatIsNeverAnswered) {
  const testing::UnansweredPort server;
  // Attempts already waiting before the stream starts are counted first, so the wait below only
  // ends once the stream's own connection attempt is pending.
  const size_t fillers = server.waiting_attempts();
  EventLog log;
  std::atomic<bool> stop{false};
  auto streaming = std::async(std::launch::async, [&] {
    stream_chat("http://127.0.0.1:" + std::to_string(server.port()), "qwen3:8b", kQuestion, stop,
                log.sink());
  });
  ASSERT_TRUE(testing::eventually([&] { return server.waiting_attempts() > fillers; }));
  stop = true;
  ASSERT_EQ(streaming.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the connection attempt did not stop";
  EXPECT_NO_THROW(streaming.get());
  // A stop during connecting still ends with one done event and no error.
  EXPECT_EQ(log.events(), std::vector<std::string>{kDone});
}

TEST(StreamChat, AFailingListenerChangesNothing) {
  FakeModelServer server(R"({"reply":"a b"})");
  std::vector<std::string> seen;
  const std::atomic<bool> stop{false};
  stream_chat(server.url(), "qwen3:8b", kQuestion, stop,
              [&](const std::string& name, const OrderedJson&) {
                seen.push_back(name);
                // The listener throws on each event, yet the stream keeps going: "a b" still
                // yields two token events and the done event, and no error event is sent.
                throw std::runtime_error("the page is gone");
              });
  EXPECT_EQ(seen, (std::vector<std::string>{"ollama-token", "ollama-token", "ollama-done"}));
}

}  // namespace
}  // namespace kestrova::services
