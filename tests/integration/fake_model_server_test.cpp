// The fake model server that later tests rely on: the replies of Ollama's
// API the program and the page read, and the misbehaviour a script asks for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <tuple>

#include "services/port_probe.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

using testing::FakeModelServer;

// Every line of an NDJSON body, parsed.
std::vector<Json> ndjson(const std::string& body) {
  // Splits the body on newlines and skips empty lines, such as the one left after a trailing
  // newline; any other line that is not valid JSON makes Json::parse throw.
  std::vector<Json> lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(Json::parse(line));
  return lines;
}

// Keeps each piece as it arrived instead of one joined body, so a test can check how the server
// cut its answer into chunks; body() joins them back in order.
struct Streamed {
  int status = 0;
  std::vector<std::string> pieces;  // as the client received them
  bool complete = false;
  std::string body() const {
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }
};

// Sends a raw request with a content receiver so chunks are recorded one by one as they come;
// read_limit bounds the wait for data, which lets a test give up on a server that stalls.
Streamed post_streamed(const FakeModelServer& server, const std::string& path,
                       const std::string& body,
                       std::chrono::milliseconds read_limit = std::chrono::seconds(5)) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(read_limit);
  httplib::Request req;
  req.method = "POST";
  req.path = path;
  req.body = body;
  req.set_header("Content-Type", "application/json");
  Streamed out;
  // Offset and total length are ignored; returning true tells httplib to keep reading.
  req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    out.pieces.emplace_back(data, size);
    return true;
  };
  httplib::Response res;
  httplib::Error error;
  // False when the send or read fails, for example on a read timeout; pieces received before the
  // failure stay in out.
  out.complete = client.send(req, res, error);
  out.status = res.status;
  return out;
}

// Only a dot product: it equals the cosine only for unit-length vectors, which the embeddings test
// checks by expecting v·v near 1. It walks a's length, so b must be at least as long.
double cosine(const Json& a, const Json& b) {
  double dot = 0;
  for (size_t i = 0; i < a.size(); ++i) dot += a[i].get<double>() * b[i].get<double>();
  return dot;
}

// The script lists untagged "bge-m3", which the server reports as "bge-m3:latest".
TEST(FakeModelServer, ListsItsModelsWithTheirTagsAndAnswersTheHealthRequests) {
  FakeModelServer server(R"({"models": ["qwen3:8b", "llama3:latest", "bge-m3"]})");
  httplib::Client client("127.0.0.1", server.port());
  auto root = client.Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->body, "Ollama is running");
  auto tags = client.Get("/api/tags");
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->status, 200);
  std::vector<std::string> names;
  const Json listed = Json::parse(tags->body);
  for (const auto& model : listed.at("models")) names.push_back(model.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"qwen3:8b", "llama3:latest", "bge-m3:latest"}));

  // A name without a tag is its ":latest", whichever way it is written.
  const auto chat = [&](const std::string& model) {
    // Dereferences the result, so this assumes the server answered.
    return client
        .Post("/api/chat",
              Json{{"model", model}, {"messages", Json::array()}, {"stream", false}}.dump(),
              "application/json")
        ->status;
  };
  EXPECT_EQ(chat("llama3"), 200);
  EXPECT_EQ(chat("bge-m3:latest"), 200);
  // An untagged name is looked up with ":latest", so "qwen3" misses the listed "qwen3:8b".
  EXPECT_EQ(chat("qwen3"), 404) << "qwen3 means qwen3:latest, which is not installed";
}

// Each case starts the fake as a child with its own OLLAMA_ORIGINS, a comma list; http, https,
// file and app schemes are accepted even after a space, while kestrova and tauri make it exit.
TEST(FakeModelServer, RefusesToStartWithAnOriginOfAnUnknownScheme) {
  struct Case {
    std::string_view origins;
    bool starts;
  };
  const Case cases[] = {
      {"http://127.0.0.1:*,http://localhost:*", true},
      {"https://example.test, file://x", true},
      {"app://*", true},
      {"http://127.0.0.1:*,kestrova://app", false},
      {"tauri://localhost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origins);
    // A fresh port per case, so a health probe cannot reach a server left from an earlier case.
    const uint16_t port = testing::unused_loopback_port();
    testing::LineLog log;
    platform::ChildProcess child({{testing::kFakeModelServer.string(), "serve"},
                                  {{"OLLAMA_HOST", "127.0.0.1:" + std::to_string(port)},
                                   {"OLLAMA_ORIGINS", std::string(c.origins)}},
                                  {}});
    child.pump_output("fake", log.sink());
    // Waits for whichever comes first, exit or a healthy answer; has_exited then tells which one
    // happened.
    ASSERT_TRUE(testing::eventually(
        [&] { return child.has_exited() || services::probe_ollama_health(port); }));
    EXPECT_EQ(child.has_exited(), !c.starts);
    if (!c.starts) {
      // Passes both when there is no exit code and when it is non-zero.
      EXPECT_NE(child.exit_code(), std::optional<int>(0));
      // Output is pumped asynchronously, so the refusal line is waited for rather than read once.
      EXPECT_TRUE(testing::eventually([&] {
        for (const auto& line : log.lines())
          if (line.find("bad origin") != std::string::npos) return true;
        return false;
      }));
    }
    // Run for every case, so a server that did start is ended before the next case.
    child.kill_and_wait();
  }
}

TEST(FakeModelServer, ChatAnswersWholeOrStreamedWithDoneLast) {
  FakeModelServer server(R"({"reply": "Le contrat expire le 3 mars."})");
  // Left open after "stream": so the same request can be finished with false or true.
  const std::string request =
      R"({"model":"qwen3:8b","messages":[{"role":"user","content":"Quand ?"}],"stream":)";
  httplib::Client client("127.0.0.1", server.port());
  auto whole = client.Post("/api/chat", request + "false}", "application/json");
  ASSERT_TRUE(whole);
  const Json answer = Json::parse(whole->body);
  EXPECT_EQ(answer.at("message").at("content"), "Le contrat expire le 3 mars.");
  EXPECT_EQ(answer.at("done"), true);

  const Streamed streamed = post_streamed(server, "/api/chat", request + "true}");
  ASSERT_TRUE(streamed.complete);
  const auto lines = ndjson(streamed.body());
  // The reply must come in at least three lines; done is expected false on every line but the
  // last, e.g. with four lines only index 3 has done true.
  ASSERT_GE(lines.size(), 3u);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("done"), i + 1 == lines.size()) << i;
    text += lines[i].at("message").at("content").get<std::string>();
  }
  EXPECT_EQ(text, "Le contrat expire le 3 mars.");

  auto unknown =
      client.Post("/api/chat", R"({"model":"absent","messages":[]})", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST(FakeModelServer, PullReportsEachLayerThenSuccessAndDeleteRemoves) {
  // Two pull steps per layer give each layer a line with only its total, then half of it, then all
  // of it: 1024 gives -1, 512, 1024 and 10 gives -1, 5, 10, six lines in all.
  FakeModelServer server(R"({"models": [], "pull_steps": 2, "pull_layers": [1024, 10]})");
  const Streamed pull = post_streamed(server, "/api/pull", R"({"model":"bge-m3","stream":true})");
  ASSERT_TRUE(pull.complete);
  const auto lines = ndjson(pull.body());
  // Per line: the layer's digest, its total, and `completed` or -1 without one.
  std::vector<std::tuple<std::string, int64_t, int64_t>> progress;
  // Status lines without a total are skipped, and value() yields -1 for the opening line of each
  // layer.
  for (const auto& line : lines)
    if (line.contains("total"))
      progress.emplace_back(line.at("digest"), line.at("total"), line.value("completed", -1));
  ASSERT_EQ(progress.size(), 6u);
  const auto first = std::get<0>(progress[0]);
  // Index 3 is the first line of the second layer, after the three of the first.
  const auto second = std::get<0>(progress[3]);
  EXPECT_NE(first, second);
  EXPECT_EQ(progress, (std::vector<std::tuple<std::string, int64_t, int64_t>>{{first, 1024, -1},
                                                                              {first, 1024, 512},
                                                                              {first, 1024, 1024},
                                                                              {second, 10, -1},
                                                                              {second, 10, 5},
                                                                              {second, 10, 10}}));
  EXPECT_EQ(lines.back().at("status"), "success");

  httplib::Client client("127.0.0.1", server.port());
  // A finished pull adds the model to the list under its ":latest" name.
  EXPECT_NE(client.Get("/api/tags")->body.find(R"("bge-m3:latest")"), std::string::npos);
  // The deprecated `name` is still read.
  auto removed = client.Delete("/api/delete", R"({"name":"bge-m3"})", "application/json");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200);
  EXPECT_EQ(client.Get("/api/tags")->body.find("bge-m3"), std::string::npos);
  // A second delete finds nothing left and gets 404.
  EXPECT_EQ(client.Delete("/api/delete", R"({"model":"bge-m3"})", "application/json")->status, 404);
}

TEST(FakeModelServer, AScriptCutsAStreamWithAnErrorLineInItsAnswer) {
  // error_after_lines 2 lets two normal lines through before the error line; the reply is streamed
  // word by word with its trailing space.
  FakeModelServer server(R"({"reply": "one two three", "routes": {
      "POST /api/chat": {"error_line": "model runner has unexpectedly stopped",
                         "error_after_lines": 2},
      "POST /api/pull": {"error_line": "pull model manifest: file does not exist",
                         "error_after_lines": 3, "times": 1}}})");
  const Streamed chat = post_streamed(server, "/api/chat", R"({"model":"qwen3:8b","messages":[]})");
  ASSERT_TRUE(chat.complete);
  // The error comes inside the body, so the status stays 200.
  EXPECT_EQ(chat.status, 200);
  const auto chat_lines = ndjson(chat.body());
  ASSERT_EQ(chat_lines.size(), 3u);
  EXPECT_EQ(chat_lines[0].at("message").at("content"), "one ");
  EXPECT_EQ(chat_lines[1].at("message").at("content"), "two ");
  EXPECT_EQ(chat_lines[2], Json({{"error", "model runner has unexpectedly stopped"}}));

  const Streamed failed = post_streamed(server, "/api/pull", R"({"model":"qwen3:14b"})");
  ASSERT_TRUE(failed.complete);
  EXPECT_EQ(failed.status, 200);
  const auto pull_lines = ndjson(failed.body());
  // Three normal lines, then the error line as the fourth.
  ASSERT_EQ(pull_lines.size(), 4u);
  EXPECT_EQ(pull_lines.back(), Json({{"error", "pull model manifest: file does not exist"}}));
  httplib::Client client("127.0.0.1", server.port());
  EXPECT_EQ(client.Get("/api/tags")->body.find("qwen3:14b"), std::string::npos)
      << "a failed pull installs nothing";

  // times 1 limited the failure to the first pull, so this one runs normally and installs the
  // model.
  const Streamed again = post_streamed(server, "/api/pull", R"({"model":"qwen3:14b"})");
  EXPECT_EQ(ndjson(again.body()).back().at("status"), "success");
  EXPECT_NE(client.Get("/api/tags")->body.find("qwen3:14b"), std::string::npos);
}

// The same text gives the same vector, every vector has unit length, and texts sharing words score
// at least 0.3 higher than an unrelated one.
TEST(FakeModelServer, EmbeddingsAreDeterministicUnitVectorsNearForSimilarTexts) {
  FakeModelServer server;
  httplib::Client client("127.0.0.1", server.port());
  const Json request = {
      {"model", "bge-m3"},
      {"input",
       {"passport renewal of Marie Dupont", "Marie Dupont passport renewal form",
        "quarterly invoice for office rent", "passport renewal of Marie Dupont"}}};
  auto res = client.Post("/api/embed", request.dump(), "application/json");
  ASSERT_TRUE(res);
  const Json v = Json::parse(res->body).at("embeddings");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], v[3]);
  EXPECT_NEAR(cosine(v[0], v[0]), 1.0, 1e-9);
  EXPECT_GT(cosine(v[0], v[1]), cosine(v[0], v[2]) + 0.3);
}

TEST(FakeModelServer, AScriptChangesStatusTimesChunkingAndStalls) {
  testing::TempDir dir;
  const auto record = dir / "requests.ndjson";
  // With record set, the server appends each request as an NDJSON line holding its path and body.
  FakeModelServer server(R"({"record": ")" + record.string() + R"(", "routes": {
      "POST /api/embed": {"status": 503, "body": "{\"error\":\"busy\"}", "times": 1},
      "POST /api/pull": {"chunk_bytes": 7},
      "POST /api/chat": {"stall_after_bytes": 10, "stall_ms": 2000}}})");
  httplib::Client client("127.0.0.1", server.port());
  const std::string embed = R"({"model":"bge-m3","input":"x"})";
  auto busy = client.Post("/api/embed", embed, "application/json");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->body, R"({"error":"busy"})");
  // times 1 makes only the first embed fail; the second gets the normal 200.
  EXPECT_EQ(client.Post("/api/embed", embed, "application/json")->status, 200);

  const Streamed pull = post_streamed(server, "/api/pull", R"({"name":"qwen3:4b"})");
  ASSERT_TRUE(pull.complete);
  ASSERT_GT(pull.pieces.size(), 1u);
  // Every piece but the last must be exactly seven bytes; the last holds what remains and may be
  // shorter.
  for (size_t i = 0; i + 1 < pull.pieces.size(); ++i) EXPECT_EQ(pull.pieces[i].size(), 7u);
  EXPECT_EQ(ndjson(pull.body()).back().at("status"), "success");

  // The 300 ms read limit is far below the 2000 ms stall, so the client gives up holding only the
  // ten bytes sent before it.
  const Streamed stalled = post_streamed(
      server, "/api/chat", R"({"model":"qwen3:8b","messages":[]})", std::chrono::milliseconds(300));
  EXPECT_FALSE(stalled.complete);
  EXPECT_EQ(stalled.body().size(), 10u);

  const auto recorded = ndjson(testing::read_file(record));
  ASSERT_FALSE(recorded.empty());
  // The stalled chat was still recorded, as the last request.
  EXPECT_EQ(recorded.back().at("path"), "/api/chat");
  EXPECT_EQ(recorded.back().at("body"), R"({"model":"qwen3:8b","messages":[]})");
}

}  // namespace
}  // namespace kestrova
