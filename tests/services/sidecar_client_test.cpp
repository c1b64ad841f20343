/*
 * Exercises the client that posts OCR and parse requests to a sidecar on a loopback port, using a
 * scripted fake sidecar whose routes can delay, stall partway through a body, or answer with a
 * chosen status and body. Every test builds its call settings through the fixture, which replaces
 * the pause between connection attempts with a recorder, so retries are checked by counting pauses
 * instead of sleeping. The cases cover request shape and bearer token, connection retries,
 * time-outs after connecting, failed statuses, a wrong token, and undecodable replies with their
 * stderr line. Failures are read as the text of a CommandError.
 */
#include "services/sidecar_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "services/reply_excerpt.h"
#include "support/fake_sidecar.h"
#include "support/service_fakes.h"
#include "support/thrown_text.h"
#include "support/unanswered_port.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

using std::chrono::milliseconds;
using testing::FakeSidecar;
using testing::kFakeSidecarToken;

// The text a call fails with; fails the test when the call succeeds.
std::string failure_of(const std::function<void()>& call) {
  return testing::failure_of<CommandError>(call);
}

// A route's behaviour in the fake's script.
std::string script_for(const std::string& route, const Json& behaviour) {
  // Wraps one route in a script, e.g. script_for("POST /ocr", {{"delay_ms",60000}}) gives
  // {"routes":{"POST /ocr":{"delay_ms":60000}}}.
  return Json{{"routes", {{route, behaviour}}}}.dump();
}

// Each test gets a fresh fixture and so a fresh waits list, but the loop tests share it across
// their cases and clear it themselves.
class SidecarClient : public ::testing::Test {
 protected:
  // Real time-outs unless given; the waits between attempts are counted, not slept.
  SidecarCallSettings settings(SidecarCallSettings base = ocr_call_settings()) {
    // The recorder captures this, so the returned settings must not outlive the fixture; pauses
    // are appended in call order for tests to compare.
    base.wait = [this](milliseconds pause) { waits.push_back(pause); };
    return base;
  }
  // Pairs the fake's port with the token it accepts; the refused-token test builds its own address
  // instead.
  static SidecarAddress at(const FakeSidecar& sidecar) {
    return {sidecar.port(), kFakeSidecarToken};
  }

  std::vector<milliseconds> waits;
};

TEST_F(SidecarClient, PostsThePathWithTheTokenAndAnswersTheRecord) {
  FakeSidecar sidecar;
  struct Case {
    std::string_view name;
    std::function<OrderedJson()> call;
    std::string path;
    std::string want_body;
    std::string want_result;
  };
  const Case cases[] = {
      {"OCR without a job",
       [&] { return request_ocr(at(sidecar), "/files/a b.pdf", std::nullopt).to_json(); }, "/ocr",
       R"({"file_path":"/files/a b.pdf","job_id":null})",
       R"({"text":"recognised text of /files/a b.pdf","confidence":0.87,)"
       R"("languages_detected":["eng","fra"],"pages":2,"page_offsets":[0,24]})"},
      {"OCR of a job", [&] { return request_ocr(at(sidecar), "/f/é.png", "job-7").to_json(); },
       "/ocr", R"({"file_path":"/f/é.png","job_id":"job-7"})",
       R"({"text":"recognised text of /f/é.png","confidence":0.87,)"
       R"("languages_detected":["eng","fra"],"pages":2,"page_offsets":[0,24]})"},
      {"parse", [&] { return request_parse(at(sidecar), "/f/book.xlsx", "xlsx").to_json(); },
       "/parse", R"({"file_path":"/f/book.xlsx","file_type":"xlsx"})",
       R"({"text":"parsed text of /f/book.xlsx","metadata":{"file_type":"xlsx","sheets":["A","B"]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same fake serves both OCR cases, so the count is taken before each call: the second OCR
    // case expects /ocr to go from 1 to 2 requests.
    const size_t before = sidecar.requests_to(c.path).size();
    // The expected record fixes member order (text, confidence, languages_detected, pages,
    // page_offsets), and its text carries the requested path, so the reply matches this request.
    EXPECT_EQ(c.call().dump(), c.want_result);
    const auto sent = sidecar.requests_to(c.path);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().at("method"), "POST");
    // A missing job id is sent as JSON null, and paths with spaces or non-ASCII characters go into
    // the body as they are.
    EXPECT_EQ(sent.back().at("body"), c.want_body);
    EXPECT_EQ(sent.back().at("content_type"), "application/json");
    EXPECT_EQ(sent.back().at("authorization"), std::string("Bearer ") + kFakeSidecarToken);
  }
}

TEST_F(SidecarClient, ReachesASidecarThatStartsListeningDuringTheSecondWait) {
  // The port is chosen before anything listens on it, so the first two attempts are refused.
  const uint16_t port = testing::unused_loopback_port();
  std::optional<FakeSidecar> sidecar;
  SidecarCallSettings quick = settings();
  quick.wait = [&](milliseconds pause) {
    waits.push_back(pause);
    // The fake starts inside the second pause, so the third attempt connects; "{}" is an empty
    // script, and the default /ocr route still answers.
    if (waits.size() == 2) sidecar.emplace("{}", port);
  };
  const OcrResult result = request_ocr({port, kFakeSidecarToken}, "/late.pdf", "j", quick);
  EXPECT_EQ(result.text, "recognised text of /late.pdf");
  // Two pauses of 2 s each: with the OCR settings the wait does not grow between the first and
  // second retry.
  EXPECT_EQ(waits, (std::vector<milliseconds>{std::chrono::seconds(2), std::chrono::seconds(2)}));
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->requests_to("/ocr").size(), 1u);
}

TEST_F(SidecarClient, GivesUpAfterFourConnectionAttempts) {
  const testing::UnansweredPort stuck;
  struct Case {
    std::string_view name;
    uint16_t port;
    bool ocr;
  };
  const Case cases[] = {
      {"OCR, refused", testing::unused_loopback_port(), true},
      {"parse, refused", testing::unused_loopback_port(), false},
      {"OCR, never answered within the connect time-out", stuck.port(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    waits.clear();
    SidecarCallSettings quick = settings(c.ocr ? ocr_call_settings() : parse_call_settings());
    // A 200 ms connect time-out keeps the unanswered-port case short; refused ports fail at once
    // either way.
    quick.connect_timeout = milliseconds(200);
    const std::string error = failure_of([&] {
      if (c.ocr)
        request_ocr({c.port, "t"}, "/a.pdf", std::nullopt, quick);
      else
        request_parse({c.port, "t"}, "/a.docx", "docx", quick);
    });
    EXPECT_TRUE(error.starts_with("Sidecar request failed: ")) << error;
    // The message must carry some detail after the prefix, not the prefix alone.
    EXPECT_GT(error.size(), std::string("Sidecar request failed: ").size());
    // Three pauses between attempts mean four connection attempts in all.
    EXPECT_EQ(waits.size(), 3u);
  }
}

TEST_F(SidecarClient, ATimeOutAfterConnectingEndsTheCallAtOnce) {
  struct Case {
    std::string_view name;
    std::string route;
    Json behaviour;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"OCR never answers", "POST /ocr", {{"delay_ms", 60000}}, "Sidecar request failed: "},
      {"parse never answers", "POST /parse", {{"delay_ms", 60000}}, "Sidecar request failed: "},
      {"OCR body stops midway",
       "POST /ocr",
       {{"stall_after_bytes", 10}},
       "Failed to read OCR response body: "},
      {"parse body stops midway",
       "POST /parse",
       {{"stall_after_bytes", 10}},
       "Failed to read parse response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    waits.clear();
    FakeSidecar sidecar(script_for(c.route, c.behaviour));
    SidecarCallSettings quick = settings();
    // A 300 ms total budget is far below the scripted 60 s delay, so the time-out, not a reply,
    // ends the call.
    quick.total_timeout = milliseconds(300);
    const bool ocr = c.route == "POST /ocr";
    const std::string error = failure_of([&] {
      if (ocr)
        request_ocr(at(sidecar), "/a.pdf", std::nullopt, quick);
      else
        request_parse(at(sidecar), "/a.docx", "docx", quick);
    });
    // No reply at all counts as a request failure, while a body that stops after 10 bytes counts
    // as a body read failure; both must say "timed out".
    EXPECT_TRUE(error.starts_with(c.want_prefix)) << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    // No pause and a single logged request show that a time-out after connecting is never retried.
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(sidecar.requests_to(ocr ? "/ocr" : "/parse").size(), 1u);
  }
}

TEST_F(SidecarClient, AFailedStatusAnswersItsPhraseAndTheBodyCutShort) {
  // 5000 bytes is more than the excerpt keeps, so the expected text is built with quoted_excerpt,
  // not written out.
  const std::string long_body(5000, 'x');
  struct Case {
    std::string_view name;
    std::string route;
    Json behaviour;
    std::string want;
  };
  const Case cases[] = {
      {"OCR 500 with plain text",
       "POST /ocr",
       {{"status", 500}, {"body", "boom"}, {"content_type", "text/plain"}},
       "OCR sidecar HTTP 500 Internal Server Error: boom"},
      {"parse 503 with JSON",
       "POST /parse",
       {{"status", 503}, {"body", R"({"error":"busy"})"}},
       R"(Parse sidecar HTTP 503 Service Unavailable: {"error":"busy"})"},
      {"a code without a phrase",
       "POST /ocr",
       {{"status", 599}, {"body", ""}},
       "OCR sidecar HTTP 599 <unknown status code>: "},
      {"a long body",
       "POST /ocr",
       {{"status", 500}, {"body", long_body}},
       "OCR sidecar HTTP 500 Internal Server Error: " + quoted_excerpt(long_body)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSidecar sidecar(script_for(c.route, c.behaviour));
    const bool ocr = c.route == "POST /ocr";
    EXPECT_EQ(failure_of([&] {
                if (ocr)
                  request_ocr(at(sidecar), "/a.pdf", std::nullopt, settings());
                else
                  request_parse(at(sidecar), "/a.docx", "docx", settings());
              }),
              c.want);
    // A failed status ends the call after one request.
    EXPECT_EQ(sidecar.requests_to(ocr ? "/ocr" : "/parse").size(), 1u) << "never retried";
  }
  // Checked once after the loop, since no case may record any pause.
  EXPECT_TRUE(waits.empty());
}

TEST_F(SidecarClient, ACallWithoutTheRightTokenIsRefused) {
  FakeSidecar sidecar;
  EXPECT_EQ(failure_of([&] {
              request_ocr({sidecar.port(), "wrong"}, "/a.pdf", {}, settings());
            }),
            R"(OCR sidecar HTTP 401 Unauthorized: {"error":"unauthorized"})");
  // The fake logs the request even when it refuses it with 401, so the header actually sent can be
  // checked.
  EXPECT_EQ(sidecar.requests_to("/ocr").back().at("authorization"), "Bearer wrong");
}

TEST_F(SidecarClient, AnUnreadableReplyFailsAndWritesOneCutDiagnosticLine) {
  // The newline inside the junk checks that the diagnostic still comes out as a single line.
  const std::string long_junk = "oops\n" + std::string(5000, 'y');
  struct Case {
    std::string_view name;
    std::string route;
    std::string body;
    std::string want_error_prefix;
    std::string want_line_prefix;
    std::string want_line_suffix;
  };
  const Case cases[] = {
      {"OCR with a repeated member", "POST /ocr",
       R"({"text":"a","confidence":1,"languages_detected":[],"pages":1,"pages":2})",
       "Failed to parse OCR response: duplicate member `pages`",
       "[ocr] parse error: duplicate member `pages` — raw body: ",
       R"( — raw body: {"text":"a","confidence":1,"languages_detected":[],"pages":1,"pages":2})"},
      {"parse with an empty body", "POST /parse", "",
       "Failed to parse sidecar response: ", "[parse] decode error: ", " — raw body: "},
      {"OCR with long junk on two lines", "POST /ocr", long_junk, "Failed to parse OCR response: ",
       "[ocr] parse error: ", " — raw body: " + on_one_line(quoted_excerpt(long_junk))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSidecar sidecar(script_for(c.route, {{"body", c.body}}));
    ::testing::internal::CaptureStderr();
    const std::string error = failure_of([&] {
      if (c.route == "POST /ocr")
        request_ocr(at(sidecar), "/a.pdf", std::nullopt, settings());
      else
        request_parse(at(sidecar), "/a.docx", "docx", settings());
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(error.starts_with(c.want_error_prefix)) << error;
    // The error stays within twice kMaxQuotedBytes even for a 5000-byte body.
    EXPECT_LE(error.size(), 2 * kMaxQuotedBytes);
    std::vector<std::string> lines;
    std::istringstream in(log);
    // Only lines tagged [ocr] or [parse] are counted, so other stderr output cannot change the
    // count.
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("[ocr]") || line.starts_with("[parse]")) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_TRUE(lines[0].starts_with(c.want_line_prefix)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(c.want_line_suffix)) << lines[0];
    // The diagnostic line is cut as well, to at most three times kMaxQuotedBytes.
    EXPECT_LE(lines[0].size(), 3 * kMaxQuotedBytes);
  }
}

}  // namespace
}  // namespace kestrova::services
