// The shipped kestrova-sidecar as the program runs it: a child on a loopback
// port with the per-launch token in its environment, and `kestrova --serve`
// starting it and reaching it for OCR.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "platform/child_process.h"
#include "support/build_paths.h"
#include "support/document_fixtures.h"
#include "support/huge_pages.h"
#include "support/process_memory.h"
#include "support/sample_pages.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::PdfPage;
using testing::TempDir;

const std::string kSidecar = testing::sidecar_program().string();
constexpr const char* kToken = "0123abcd";

platform::Environment sidecar_environment(const std::optional<std::string>& token) {
  platform::Environment env = {{"PATH", "/usr/bin:/bin"}, {"OLLAMA_URL", "http://127.0.0.1:9"}};
  if (token) env["KESTROVA_SIDECAR_TOKEN"] = *token;
  return env;
}

// The sidecar on a free port, answering health with the token before the test goes on.
class RunningSidecar {
 public:
  // The port is picked before the child starts. The constructor returns only once `/health`
  // answers 200 to the token, so every test begins with a sidecar that is already listening and
  // checking tokens.
  RunningSidecar() : port_(testing::unused_loopback_port()) {
    // The child's argv is the program and the port. Its environment comes only from
    // `sidecar_environment(kToken)`, not from the test's own.
    child_ = std::make_unique<platform::ChildProcess>(
        platform::ChildOptions{{kSidecar, std::to_string(port_)}, sidecar_environment(kToken), {}});
    child_->pump_output("sidecar", platform::write_line_to_stderr);
    // The wait also ends early if the child exits. That is why the check below looks at
    // `has_exited()` again, to tell a start that died from one that answered.
    const bool up = testing::eventually([&] {
      auto res = client().Get("/health", auth());
      return child_->has_exited() || (res && res->status == 200);
    });
    if (!up || child_->has_exited()) throw std::runtime_error("the sidecar did not start");
  }

  // Each call builds a new client, so concurrent callers such as `ocr_while_polling` share no
  // connection. The 120 s read timeout lets one slow OCR request finish without the client giving
  // up.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return c;
  }
  static httplib::Headers auth() { return {{"Authorization", std::string("Bearer ") + kToken}}; }
  pid_t pid() const { return child_->pid(); }

 private:
  uint16_t port_;
  std::unique_ptr<platform::ChildProcess> child_;
};

TEST(SidecarBinary, RefusesToServeWithoutAToken) {
  // There are two refusals to check. With nullopt the variable is left out of the environment
  // entirely, while "" sets it to an empty value.
  const std::optional<std::string> tokens[] = {std::nullopt, ""};
  for (const auto& token : tokens) {
    SCOPED_TRACE(token ? "empty token" : "no token");
    const auto out =
        platform::run_captured({kSidecar, std::to_string(testing::unused_loopback_port())},
                               {.env = sidecar_environment(token)});
    EXPECT_FALSE(out.status.success());
    // Both cases must fail with the same leading sentence on stderr, so an empty token counts the
    // same as a missing one.
    EXPECT_TRUE(out.stderr_bytes.starts_with("[sidecar] KESTROVA_SIDECAR_TOKEN is not set"))
        << out.stderr_bytes;
  }
}

// Running, and not merely a zombie waiting for whoever adopted it.
bool is_running(pid_t pid) {
  // In `/proc/<pid>/stat` the first three fields are the pid, the name in parentheses and the
  // one-letter state. "Z" marks a zombie. If the file cannot be read, because the process is gone,
  // the extraction fails and the result is false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  return stat >> pid_field >> name >> state && state != "Z";
}

TEST(SidecarBinary, EndsWhenTheProgramThatStartedItIsKilled) {
  // The shell stands in for kestrova: it starts the sidecar and is gone,
  // after a moment as a program is, or at once, before the sidecar has loaded.
  for (const char* after_start : {"sleep 1", "true"}) {
    SCOPED_TRACE(after_start);
    // `sh -c` binds the sidecar path to `$0`. It starts the sidecar on port 0 in the background,
    // prints its pid with `echo $!`, runs `after_start` and exits. This leaves the sidecar without
    // the process that started it.
    const auto out = platform::run_captured(
        {"sh", "-c", std::string("\"$0\" 0 >/dev/null 2>&1 & echo $!; ") + after_start, kSidecar},
        {.env = sidecar_environment("a-token")});
    ASSERT_TRUE(out.status.success());
    // Standard output holds only the pid echoed by `$!`.
    const pid_t sidecar = std::stoi(out.stdout_bytes);
    bool running = true;
    // The loop polls every 50 ms for at most 600 rounds, so the sidecar has 30 s to notice and
    // end.
    for (int i = 0; i < 600 && running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running = is_running(sidecar);
    }
    // A sidecar that is still running is killed so that it does not outlive the test, and then the
    // expectation fails.
    if (running) kill(sidecar, SIGKILL);
    EXPECT_FALSE(running);
  }
}

TEST(SidecarBinary, AnswersOnlyCallersWithTheToken) {
  RunningSidecar sidecar;
  struct Case {
    std::string name;
    httplib::Headers headers;
    int want;
  };
  // The wrong token differs from `kToken` only in its last character, so a check that compares
  // only a prefix would let it through.
  const Case cases[] = {
      {"no token", {}, 401},
      {"wrong token", {{"Authorization", "Bearer 0123abce"}}, 401},
      {"the token", RunningSidecar::auth(), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = sidecar.client().Get("/health", c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want);
  }
  auto health = sidecar.client().Get("/health", RunningSidecar::auth());
  ASSERT_TRUE(health);
  EXPECT_EQ(Json::parse(health->body)["ocr_ready"], true);
}

// Polls the job's progress for as long as its OCR request runs.
struct Observed {
  // Only replies whose total is above zero are kept, so entries from before the job has counted
  // its pages never appear here.
  std::vector<std::pair<int, int>> progress;  // replies with a page count
  std::optional<httplib::Result> result;
};

// The OCR POST runs on its own thread while this thread polls the job's progress every 5 ms until
// that request returns. `done` is atomic so the loop sees the request thread's store.
// `seen.result` is written only by that thread and read after `join`.
Observed ocr_while_polling(const RunningSidecar& sidecar, const fs::path& file,
                           const std::string& job) {
  Observed seen;
  std::atomic<bool> done{false};
  std::thread request([&] {
    const Json body = {{"file_path", file.string()}, {"job_id", job}};
    seen.result =
        sidecar.client().Post("/ocr", RunningSidecar::auth(), body.dump(), "application/json");
    done = true;
  });
  while (!done) {
    auto res = sidecar.client().Get("/ocr/progress/" + job, RunningSidecar::auth());
    if (res && res->status == 200) {
      const Json reply = Json::parse(res->body);
      if (reply["total"] > 0) seen.progress.emplace_back(reply["page"], reply["total"]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  request.join();
  return seen;
}

TEST(SidecarBinary, ReportsEachPageWhileItRecognisesAScannedPdf) {
  RunningSidecar sidecar;
  TempDir dir;
  testing::write_pdf(dir / "scan.pdf", {PdfPage{{"First page of the deed"}, true},
                                        PdfPage{{"Second page with the seal"}, true},
                                        PdfPage{{"Third page signed by both"}, true}});
  // The job id ties the OCR request to the progress route that `ocr_while_polling` polls.
  const Observed seen = ocr_while_polling(sidecar, dir / "scan.pdf", "job-42");

  ASSERT_TRUE(seen.result && *seen.result);
  ASSERT_EQ((*seen.result)->status, 200) << (*seen.result)->body;
  const Json reply = Json::parse((*seen.result)->body);
  EXPECT_EQ(reply["pages"], 3);
  ASSERT_EQ(reply["page_offsets"].size(), 3u);
  const std::string text = reply["text"];
  for (const std::string words : {"First page", "Second page", "Third page"})
    EXPECT_NE(text.find(words), std::string::npos) << text;

  ASSERT_FALSE(seen.progress.empty()) << "no progress while the request ran";
  std::set<int> pages;
  for (const auto& [page, total] : seen.progress) {
    EXPECT_EQ(total, 3);
    EXPECT_TRUE(page >= 1 && page <= 3) << page;
    pages.insert(page);
  }
  // Pairs compare page first. With every total equal to 3, this means the reported page never went
  // backwards.
  EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
  // At least two distinct pages must have been seen, so the report moved while recognition ran.
  EXPECT_GE(pages.size(), 2u) << "the page never moved";
}

// A scanned poster or plan, 20000 x 30000 pixels, is read whole at a reduced
// size, and the reply says so; a fresh sidecar, its languages loaded, stays
// within the memory the program allows it. A banner 200 inches wide with a
// title in its text layer is looked at for what the layer lacks before it is
// read: that look stays small too.
TEST(SidecarBinary, ReadsAVeryLargeRasterPageWithinItsMemoryBound) {
  // 300 << 20 bytes is 300 MiB.
  constexpr size_t kMemoryBound = size_t{300} << 20;
  using testing::PageInk;
  struct Case {
    std::string name;
    testing::HugePage page;
    std::string warning;
    bool both_scripts = false;  // read with every language loaded: the most memory
  };
  const std::string drawn = "page 1 is larger than recognition reads at once: it was drawn at ";
  // 20000x30000 read as 2500x3750 is each side divided by 8.
  const std::string read =
      "page 1 is larger than recognition reads at once: its 20000x30000 "
      "pixels were read as 2500x3750";
  // PDF cases expect the "drawn at … dpi" warning and image files expect the "read as" warning.
  // Every case must produce that one warning and nothing else.
  const Case cases[] = {
      {"bilevel.pdf", {.ink = PageInk::kBilevel}, drawn + "42 dpi rather than 300"},
      {"gray.pdf", {.ink = PageInk::kGray}, drawn + "42 dpi rather than 300", true},
      {"colour.pdf", {.ink = PageInk::kColour}, drawn + "42 dpi rather than 300"},
      {"banner.pdf",
       {.width = 20'000, .height = 20'000, .dpi = 100, .title = "Site plan"},
       drawn + "17 dpi rather than 300"},
      {"gray.png", {.ink = PageInk::kGray}, read},
      {"colour.tif", {.ink = PageInk::kColour}, read},
      {"bilevel.tif", {.ink = PageInk::kBilevel}, read},
  };
  const std::vector<std::string> english = testing::english_invoice_lines();
  std::vector<std::string> both = english;
  // `both` is the English lines followed by the Chinese lease lines, used only for the case that
  // loads every language.
  for (const auto& line : testing::chinese_lease_lines()) both.push_back(line);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& lines = c.both_scripts ? both : english;
    TempDir dir;
    testing::write_huge_page(dir / c.name, lines, c.page);
    // Each case starts a new sidecar, so the peak resident size measured afterwards belongs to
    // that case alone.
    RunningSidecar sidecar;
    // A null job id asks for OCR without progress reporting.
    const Json body = {{"file_path", (dir / c.name).string()}, {"job_id", nullptr}};
    auto res =
        sidecar.client().Post("/ocr", RunningSidecar::auth(), body.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const Json reply = Json::parse(res->body);
    const std::string text = reply["text"];
    for (const std::string words : {"Brightwater Plumbing", "Total due"})
      EXPECT_NE(text.find(words), std::string::npos) << text;
    if (c.both_scripts) {
      EXPECT_NE(text.find("租金"), std::string::npos) << text;
    }
    EXPECT_EQ(reply["warnings"], Json::array({c.warning}));
    // This is the sidecar process's peak resident memory over its whole life, including loading
    // its languages.
    const size_t peak = testing::peak_resident_bytes(sidecar.pid());
    EXPECT_LT(peak, kMemoryBound) << (peak >> 20) << " MiB";
  }
}

TEST(ServeSidecar, StartsTheSidecarAndRecognisesAScannedPdfThroughIt) {
  TempDir home;
  TempDir dir;
  testing::write_pdf(dir / "scan.pdf", {PdfPage{{"Certificate of residence"}, true}});
  testing::ServeProcess server(home.path());
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(120, 0);
  const httplib::Headers auth = {{"Authorization", "Bearer " + server.token()}};

  auto config = client.Post("/ipc/get_runtime_config", auth, "{}", "application/json");
  ASSERT_TRUE(config);
  ASSERT_EQ(config->status, 200) << config->body;
  // The port is read from the runtime config and handed back as a page would, so the OCR command
  // reaches the sidecar that `--serve` started.
  const int sidecar_port = Json::parse(config->body)["sidecarPort"];

  const Json args = {{"filePath", (dir / "scan.pdf").string()}, {"sidecarPort", sidecar_port}};
  auto ocr = client.Post("/ipc/process_file_ocr", auth, args.dump(), "application/json");
  ASSERT_TRUE(ocr);
  ASSERT_EQ(ocr->status, 200) << ocr->body;
  const Json reply = Json::parse(ocr->body);
  EXPECT_NE(std::string(reply["text"]).find("Certificate of residence"), std::string::npos)
      << reply.dump();
  EXPECT_EQ(reply["pages"], 1);
}

}  // namespace
}  // namespace kestrova
