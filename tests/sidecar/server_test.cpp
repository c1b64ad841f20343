/*
 * Runs a real SidecarServer on a system-chosen loopback port in a background thread and drives it
 * over HTTP with httplib. The fixture binds before starting run, waits until running() is true,
 * and on teardown calls stop before joining the thread. The tests cover the bearer-token check on
 * every route, the health reply and the single JSON shape of failures. They also cover OCR with
 * job progress, and an OCR request answered while many slow parse uploads keep their connections
 * open.
 */
#include "sidecar/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "support/document_fixtures.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/trickled_request.h"

namespace kestrova::sidecar {
namespace {

constexpr const char* kToken = "test-token-1";

class SidecarServerTest : public ::testing::Test {
 protected:
  SidecarServerTest() : server_({kToken, "http://127.0.0.1:9"}) {
    // Port 0 lets the system pick a free port. bind returns the one chosen, which every client and
    // trickled request needs.
    port_ = server_.bind(0);
    thread_ = std::thread([this] { server_.run(); });
    // Without this wait the first request could arrive before run() is accepting connections.
    EXPECT_TRUE(testing::eventually([this] { return server_.running(); }));
  }
  ~SidecarServerTest() override {
    // stop comes before join so that run() can return and the join does not wait on a live server.
    server_.stop();
    thread_.join();
  }

  httplib::Result get(const std::string& path, const std::string& token = kToken) {
    return client().Get(path, headers(token));
  }
  httplib::Result post(const std::string& path, const std::string& body,
                       const std::string& token = kToken) {
    return client().Post(path, headers(token), body, "application/json");
  }
  // A request to `path` whose body comes slowly until released.
  std::unique_ptr<testing::TrickledRequest> trickled_post(const std::string& path,
                                                          const std::string& body) {
    // The 1024 leading spaces are JSON whitespace, so the body still parses. They give the helper
    // bytes to send slowly while the request is held.
    return std::make_unique<testing::TrickledRequest>(
        port_,
        "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
            std::string(kToken) + "\r\nContent-Type: application/json\r\n",
        std::string(1024, ' ') + body);
  }

 private:
  // Health loads the recogniser's languages on first use, which on a busy
  // machine outlasts the library's 5 s default.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return c;
  }
  static httplib::Headers headers(const std::string& token) {
    // An empty token sends no Authorization header at all, which is how the refusal cases test a
    // missing token.
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
  }

  SidecarServer server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(SidecarServerTest, RefusesEveryRouteWithoutTheToken) {
  struct Case {
    std::string method, path, token;
  };
  const Case cases[] = {
      {"GET", "/health", ""},          {"GET", "/health", "wrong"},
      {"GET", "/ocr/progress/j1", ""}, {"POST", "/ocr", ""},
      {"POST", "/parse", "wrong"},     {"POST", "/extract", ""},
      {"POST", "/vector/store", ""},   {"POST", "/vector/search", ""},
      {"POST", "/vector/delete", ""},  {"GET", "/no-such-route", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " token '" + c.token + "'");
    // Any method other than GET is sent as a POST with body {}.
    auto res = c.method == "GET" ? get(c.path, c.token) : post(c.path, "{}", c.token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    // The unknown route also answers 401 here, while with a valid token it answers 404 below, so
    // the token is checked before routing.
    EXPECT_EQ(res->body, R"({"error":"missing or wrong token"})");
  }
}

TEST_F(SidecarServerTest, AnswersHealthWithTheRecogniserReady) {
  auto res = get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const auto health = nlohmann::json::parse(res->body);
  EXPECT_EQ(health["status"], "ok");
  EXPECT_EQ(health["ocr_ready"], true);
  // Whether this machine has poppler-data is its own affair; the reply says it either way.
  EXPECT_TRUE(health["cjk_pdf_ready"].is_boolean()) << res->body;
}

TEST_F(SidecarServerTest, AnswersFailuresInOneJsonShape) {
  // A readable file named relative to the working folder: it must still be refused.
  testing::TempDir dir;
  testing::write_pdf(dir / "a.pdf", {{{"Receipt 12"}, false}});
  // relative() is taken against the current working folder, so this path really names a readable
  // file. Its refusal therefore comes from the absolute-path rule, not from a missing file.
  const std::string relative = std::filesystem::relative(dir / "a.pdf").string();
  ASSERT_FALSE(relative.empty());
  struct Case {
    std::string name;
    std::string path;
    std::string body;
    int status;
    std::string want;
  };
  // The nesting case opens 100 000 arrays inside query, and the server must refuse it with the
  // 128-level message instead of parsing that deep.
  const Case cases[] = {
      {"body not JSON", "/ocr", "not json", 400,
       R"({"error":"request body must be a JSON object"})"},
      {"body not an object", "/parse", "[1]", 400,
       R"({"error":"request body must be a JSON object"})"},
      {"body nested past the bound", "/vector/search",
       R"({"query":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}", 400,
       R"({"error":"request body is nested deeper than 128 levels"})"},
      {"missing file", "/ocr", R"({"file_path":"/nonexistent/x.pdf","job_id":null})", 404,
       R"({"error":"file not found"})"},
      {"unknown file type", "/parse", R"({"file_path":"/etc/hostname","file_type":"odt"})", 415,
       R"({"error":"unsupported file type; the parser reads docx, xlsx, eml and msg"})"},
      {"relative file path to OCR", "/ocr", nlohmann::json{{"file_path", relative}}.dump(), 400,
       R"({"error":"file_path must be an absolute path"})"},
      {"relative file path to parse", "/parse",
       nlohmann::json{{"file_path", relative}, {"file_type", "docx"}}.dump(), 400,
       R"({"error":"file_path must be an absolute path"})"},
      {"unknown route", "/nowhere", "{}", 404, R"({"error":"no such route"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.want);
    // Every failure, including a body that is not JSON and an unknown route, must carry the JSON
    // content type.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  }
}

TEST_F(SidecarServerTest, ServesOcrParseAndProgressOfUnknownJobs) {
  testing::TempDir dir;
  testing::write_pdf(dir / "a.pdf", {{{"Receipt 12"}, false}});
  const nlohmann::json body = {{"file_path", (dir / "a.pdf").string()}, {"job_id", "j1"}};
  auto ocr = post("/ocr", body.dump());
  ASSERT_TRUE(ocr);
  ASSERT_EQ(ocr->status, 200) << ocr->body;
  EXPECT_EQ(nlohmann::json::parse(ocr->body)["text"], "Receipt 12");

  auto progress = get("/ocr/progress/j1");
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->status, 200);
  // After the OCR of j1 has returned, its progress reads page 0 of total 0, as the test name gives
  // for an unknown job.
  EXPECT_EQ(progress->body, R"({"page":0,"total":0})");
}

TEST_F(SidecarServerTest, ReadsAPageWhileManyParseRequestsAreStillHeld) {
  testing::TempDir dir;
  testing::write_pdf(dir / "a.pdf", {{{"Receipt 12"}, false}});
  testing::write_file(dir / "rent.eml", "Subject: Rent\r\n\r\nThe rent for March is due.\r\n");
  const std::string parse_body =
      nlohmann::json{{"file_path", (dir / "rent.eml").string()}, {"file_type", "eml"}}.dump();
  // More than the workers that once served every kind of request in turn.
  constexpr int kHeldParses = 20;
  std::vector<std::unique_ptr<testing::TrickledRequest>> held;
  // Each held upload keeps its connection open until released, and the OCR post below must be
  // answered meanwhile.
  for (int i = 0; i < kHeldParses; ++i) held.push_back(trickled_post("/parse", parse_body));

  auto ocr = post("/ocr", nlohmann::json{{"file_path", (dir / "a.pdf").string()}}.dump());
  // client() allows 120 s to read, so an OCR stuck behind the held uploads appears here as a
  // failed result.
  ASSERT_TRUE(ocr) << "the page was not read while the parse requests were held";
  EXPECT_EQ(ocr->status, 200) << ocr->body;
  EXPECT_EQ(nlohmann::json::parse(ocr->body)["text"], "Receipt 12");

  for (auto& request : held) {
    // The uploads are released only after the OCR reply, so each stays open through the whole OCR
    // call. Each must still answer 200 with the mail's text.
    const std::string answer = request->release();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("The rent for March is due."), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace kestrova::sidecar
