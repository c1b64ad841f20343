/*
 * Tests the Ollama model client against FakeModelServer, a scripted server whose routes answer
 * with given bodies, statuses, delays, stalls or floods. fetch_model_names is checked for the
 * names it reads and for the exact text of its HTTP, decoder and transport failures. complete_chat
 * is checked for the request it sends, the reply it returns and its failures. Several tests start
 * the server first and write its routes file only afterwards, because the server queries the tags
 * route while it starts. A last test checks that both calls stop reading an endless answer at a
 * fixed bound.
 */
#include "services/ollama_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "services/model_reply_limit.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

using std::chrono::milliseconds;
using testing::FakeModelServer;

// The text a call fails with; fails the test when the call succeeds.
std::string failure_of(const std::function<void()>& call) {
  return testing::failure_of<CommandError>(call);
}

// Sets one route's behaviour under "routes" and keeps any other members the caller passes in. With
// the default empty script, the text holds only that route.
std::string script_for(const std::string& route, const Json& behaviour, Json script = {}) {
  script["routes"][route] = behaviour;
  return script.dump();
}

// A system and a user message shared by the chat tests; the request-body test below shows exactly
// how they are serialized.
const std::vector<OllamaMessage> kQuestion = {{"system", "Answer in JSON."}, {"user", "Hi"}};

// The script of a fake model server whose routes script_tags changes later:
// its own start-up probe asks for the tags, which must answer then.
std::string changeable(const std::filesystem::path& dir) {
  // Only the path of a routes file inside dir is named here, and nothing is written to it. This
  // lets script_tags supply routes after the server is up.
  return Json{{"routes_file", (dir / "routes.json").string()}}.dump();
}

void script_tags(const std::filesystem::path& dir, const Json& behaviour) {
  // Rewrites the whole file each time, so only the tags route is scripted and any earlier
  // behaviour is dropped.
  testing::write_file(dir / "routes.json", Json{{"GET /api/tags", behaviour}}.dump());
}

TEST(FetchModelNames, ReadsTheNamesOrFailsWithTheStatusOrTheDecoder) {
  struct Case {
    std::string_view name;
    Json tags;                                     // how the route answers
    std::optional<std::vector<std::string>> want;  // none: fails
    std::string want_error = "";                   // the start of the error
  };
  // In the overlong case, the 3000 'e's are cut to the first 2048, followed by a note of the
  // remaining 3000 - 2048 = 952 bytes. The deep case nests 100,000 arrays against a limit of 128
  // levels.
  const Case cases[] = {
      {"entries without a text name are skipped",
       {{"body", R"({"models":[{"model":"x"},{"name":"qwen3:8b"},{"name":7},3]})"}},
       std::vector<std::string>{"qwen3:8b"}},
      {"an empty object", {{"body", "{}"}}, std::vector<std::string>{}},
      {"models that is not a list", {{"body", R"({"models":{}})"}}, std::vector<std::string>{}},
      {"a failed status keeps the server's own error text",
       {{"status", 500},
        {"body", R"({"error":"model requires more system memory (10.2 GiB) than is available"})"}},
       std::nullopt,
       "HTTP 500 Internal Server Error: model requires more system memory (10.2 GiB) than is "
       "available"},
      {"an overlong error text is cut",
       {{"status", 500}, {"body", Json{{"error", std::string(3000, 'e')}}.dump()}},
       std::nullopt,
       "HTTP 500 Internal Server Error: " + std::string(2048, 'e') + "… [952 more bytes]"},
      {"a failed status whose body is not the server's JSON",
       {{"status", 502}, {"body", "<html>bad gateway</html>"}},
       std::nullopt,
       "HTTP 502 Bad Gateway"},
      {"a failed status whose error is not text",
       {{"status", 400}, {"body", R"({"error":{"code":7}})"}},
       std::nullopt,
       R"(HTTP 400 Bad Request: {"code":7})"},
      {"a failed status whose body never ends is not waited for",
       {{"status", 503}, {"stall_after_bytes", 0}},
       std::nullopt,
       "HTTP 503 Service Unavailable"},
      {"not JSON", {{"body", "<html>"}}, std::nullopt, "error decoding response body: "},
      {"a repeated member",
       {{"body", R"({"models":[],"models":[]})"}},
       std::nullopt,
       "error decoding response body: duplicate member `models`"},
      {"a reply nested 100,000 deep",
       {{"body", R"({"models":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}},
       std::nullopt,
       "error decoding response body: nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // Order matters: the server's start-up tags query must be answered before the case's
    // behaviour, which may fail or stall, is written.
    FakeModelServer server(changeable(dir.path()));
    script_tags(dir.path(), c.tags);
    if (c.want) {
      EXPECT_EQ(fetch_model_names(server.url()), *c.want);
    } else {
      const std::string error = failure_of([&] { fetch_model_names(server.url()); });
      // Status errors are fixed text and are compared whole. Decoder errors carry the decoder's
      // own message, so only their start is compared; in "not JSON", the expected text ends at the
      // colon.
      if (c.want_error.starts_with("HTTP")) {
        EXPECT_EQ(error, c.want_error);
      } else {
        EXPECT_TRUE(error.starts_with(c.want_error)) << error;
      }
    }
  }
}

TEST(FetchModelNames, ListsTheInstalledModelsInTheServersOrder) {
  // The tags route reports the script's top-level models list, and the result must keep that order
  // rather than sort it.
  FakeModelServer server(R"({"models":["qwen3:8b","llama3:latest"]})");
  EXPECT_EQ(fetch_model_names(server.url()),
            (std::vector<std::string>{"qwen3:8b", "llama3:latest"}));
}

TEST(FetchModelNames, TransportFailuresAreTheClientsOwnText) {
  const std::string unreachable =
      "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  // Nothing listens on that port, so the connection fails. The error must not look like a status
  // error, which shows it came from the transport.
  const std::string refused = failure_of([&] { fetch_model_names(unreachable); });
  EXPECT_FALSE(refused.empty());
  EXPECT_FALSE(refused.starts_with("HTTP")) << refused;

  testing::TempDir dir;
  FakeModelServer slow(changeable(dir.path()));
  // The route holds its answer for 60 s while the call allows 300 ms, so the call must give up on
  // its own timeout.
  script_tags(dir.path(), {{"delay_ms", 60000}});
  const std::string late = failure_of([&] { fetch_model_names(slow.url(), milliseconds(300)); });
  EXPECT_NE(late.find("timed out"), std::string::npos) << late;
}

TEST(CompleteChat, SendsTheJsonRequestAndAnswersWithoutThinking) {
  testing::TempDir dir;
  const std::string record = (dir / "requests.jsonl").string();
  FakeModelServer server(Json{
      {"reply", "<think>they want JSON</think>\n\n{\"kind\":\"invoice\"}"},
      {"record", record}}.dump());
  EXPECT_EQ(complete_chat(server.url(), "qwen3:8b", kQuestion, std::chrono::seconds(10)),
            R"({"kind":"invoice"})");
  std::vector<Json> sent;
  std::istringstream lines(testing::read_file(record));
  // Each recorded line is one request. Only /api/chat requests are kept, so other recorded
  // requests, such as the start-up tags query, do not count.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && Json::parse(line).at("path") == "/api/chat")
      sent.push_back(Json::parse(line));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("method"), "POST");
  // The body is compared as exact text. Member order, stream false, and think false both at the
  // top level and inside options are therefore all part of the contract.
  EXPECT_EQ(sent[0].at("body"),
            R"({"format":"json","messages":[{"content":"Answer in JSON.","role":"system"},)"
            R"({"content":"Hi","role":"user"}],"model":"qwen3:8b","options":{"think":false},)"
            R"("stream":false,"think":false})");
}

TEST(CompleteChat, AnswersEmptyContentAndFailsWithoutTextContent) {
  struct Case {
    std::string_view name;
    std::string script;
    std::string model = "qwen3:8b";
    std::optional<std::string> want;  // none: fails with want_error
    std::string want_error = "";
  };
  // Chat errors start with "Ollama HTTP", unlike the tags errors. Empty content is a valid answer,
  // but a missing message or non-text content fails. The "{}" script scripts no route, so an
  // unknown model gets the fake's 404 text.
  const Case cases[] = {
      {"empty content", script_for("POST /api/chat", {{"body", R"({"message":{"content":""}})"}}),
       "qwen3:8b", ""},
      {"no message", script_for("POST /api/chat", {{"body", R"({"done":true})"}}), "qwen3:8b",
       std::nullopt, "No content in Ollama response"},
      {"content that is not text",
       script_for("POST /api/chat", {{"body", R"({"message":{"content":5}})"}}), "qwen3:8b",
       std::nullopt, "No content in Ollama response"},
      {"a model the server lacks", "{}", "missing:1b", std::nullopt,
       R"(Ollama HTTP 404 Not Found: model "missing:1b" not found, try pulling it first)"},
      {"a failed status", script_for("POST /api/chat", {{"status", 503}}), "qwen3:8b", std::nullopt,
       "Ollama HTTP 503 Service Unavailable: scripted failure"},
      {"not JSON", script_for("POST /api/chat", {{"body", "nope"}}), "qwen3:8b", std::nullopt,
       "error decoding response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModelServer server(c.script);
    const auto call = [&] {
      return complete_chat(server.url(), c.model, kQuestion, std::chrono::seconds(10));
    };
    if (c.want) {
      EXPECT_EQ(call(), *c.want);
    } else {
      const std::string error = failure_of([&] { call(); });
      if (c.want_error.starts_with("Ollama HTTP")) {
        EXPECT_EQ(error, c.want_error);
      } else {
        EXPECT_TRUE(error.starts_with(c.want_error)) << error;
      }
    }
  }
}

TEST(CompleteChat, GivesUpWhenTheAnswerOutlivesItsTimeOut) {
  FakeModelServer slow(script_for("POST /api/chat", {{"delay_ms", 60000}}));
  const std::string error =
      failure_of([&] { complete_chat(slow.url(), "qwen3:8b", kQuestion, milliseconds(300)); });
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

// A server on the network may answer without end: the answer is read only
// to the bound, then the request fails with a sentence.
TEST(ModelServerAnswers, PastTheBoundFailAndAreNotReadToTheirEnd) {
  constexpr size_t kFlood = size_t{200} << 20;
  struct Case {
    std::string_view name;
    std::string route;
    std::function<void(const std::string& url)> call;
  };
  const Case cases[] = {
      {"a chat answer", "POST /api/chat",
       [](const std::string& url) {
         complete_chat(url, "qwen3:8b", kQuestion, std::chrono::seconds(600));
       }},
      {"the list of models", "GET /api/tags",
       [](const std::string& url) { fetch_model_names(url, std::chrono::seconds(600)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto record = dir / "record.jsonl";
    // The server's own start-up probe asks for the tags: the flood begins after it.
    Json script = Json::parse(changeable(dir.path()));
    script["record"] = record.string();
    FakeModelServer server(script.dump());
    testing::write_file(dir / "routes.json", Json{{c.route, {{"flood_bytes", kFlood}}}}.dump());
    EXPECT_EQ(failure_of([&] { c.call(server.url()); }), model_reply_too_large_text());
    // The result is the number of flood bytes sent before the client stopped reading, or none if
    // everything was read. It must stay below four times kMaxModelReplyBytes, far short of the 200
    // MiB offered.
    const auto sent = testing::flood_cut_after(record);
    ASSERT_TRUE(sent.has_value()) << "the whole answer was read";
    EXPECT_LT(*sent, 4 * kMaxModelReplyBytes);
  }
}

}  // namespace
}  // namespace kestrova::services
