// The sidecar kept running for the session: one that was killed is started
// again by the next request, a request it was killed under is sent once more,
// a caller still holding the port it left is sent on, and one that cannot stay
// up is refused with a sentence instead of being started in a loop.
#include "services/sidecar_supervisor.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <string>

#include "app/events.h"
#include "commands/ocr_commands.h"
#include "shell/loopback_fetch.h"
#include "support/build_paths.h"
#include "support/loopback_listener.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"
#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LineLog;
using testing::TempDir;

class SidecarSupervision : public ::testing::Test {
 protected:
  SidecarSupervision() {
    fs::create_directories(resource_dir);
    settings.folders = {std::nullopt, resource_dir, std::nullopt};
    settings.sidecar_port = testing::unused_loopback_port();
    settings.log = log.sink();
    testing::write_file(mail, "Subject: Rent\r\n\r\nThe rent for March is due.\r\n");
  }

  void start(SidecarRestartPolicy policy = {}) {
    config.with([](RuntimeConfig& c) { c.sidecar_token = "the-token"; });
    supervisor.start(
        settings, "http://127.0.0.1:9", "the-token",
        [this](uint16_t port) { config.with([port](RuntimeConfig& c) { c.sidecar_port = port; }); },
        policy);
  }

  uint16_t port() {
    return config.with([](RuntimeConfig& c) { return c.sidecar_port; });
  }

  ParseResult parse() { return parse_at(port()); }

  // As a caller that learnt the sidecar's port at `sidecar_port`.
  ParseResult parse_at(uint16_t sidecar_port) {
    return commands::process_file_parse(config, supervisor, root.path().string(), mail.string(),
                                        "eml", sidecar_port);
  }

  // Kills the sidecar as the kernel would and waits until it is gone (or
  // already replaced by a request that lost it).
  void kill_sidecar() {
    const auto pid = supervisor.pid();
    ASSERT_TRUE(pid.has_value()) << "no sidecar runs";
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(testing::eventually([&] { return supervisor.pid() != pid; }))
        << "the killed sidecar is still there";
  }

  // The fake sidecar as the program to start; its first `holding_starts`
  // starts hold every parse request for a minute, recording it first (by
  // default before answering; `holding` shapes how).
  void use_fake_that_holds_parsing(int holding_starts, Json holding = {{"delay_ms", 60000}}) {
    testing::write_file(
        root / "holding.json",
        Json{{"record", requests.string()}, {"routes", {{"POST /parse", holding}}}}.dump());
    const std::string starts = (root / "starts").string();
    const fs::path program = resource_dir / "kestrova-sidecar";
    testing::write_file(program,
                        "#!/bin/sh\n"
                        "echo >> '" +
                            starts +
                            "'\n"
                            "if [ \"$(wc -l < '" +
                            starts + "')\" -le " + std::to_string(holding_starts) +
                            " ]; then\n"
                            "  export FAKE_SIDECAR_SCRIPT='" +
                            (root / "holding.json").string() +
                            "'\n"
                            "fi\n"
                            "exec '" +
                            testing::fake_sidecar_program().string() + "' \"$@\"\n");
    fs::permissions(program, fs::perms::owner_all);
  }

  // Waits until a sidecar has received `count` parse requests in all.
  bool parse_requests_received(size_t count) {
    return testing::eventually([&] {
      std::ifstream in(requests);
      size_t seen = 0;
      for (std::string line; std::getline(in, line);) seen += line.find("/parse") != line.npos;
      return seen >= count;
    });
  }

  // What the page's own fetch of the parse route ends with while the test
  // kills the sidecar under it `kills` times: its answer's status, or its error.
  std::string page_parse_killed(size_t kills) {
    app::EventHub events;
    shell::LoopbackFetcher fetcher(events);
    shell::FetchRequest request;
    request.request_id = "page-parse";
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::to_string(port()) + "/parse";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = Json{{"file_path", mail.string()}, {"file_type", "eml"}}.dump();
    auto in_flight = std::async(std::launch::async, [&] {
      const auto sent = [&] {
        return fetcher.fetch(request, shell::supervised_sidecar(config, supervisor));
      };
      const auto error = testing::thrown_text<CommandError>([&] { status = sent().status; });
      return error.value_or("HTTP " + std::to_string(status));
    });
    for (size_t held = 1; held <= kills; ++held) {
      EXPECT_TRUE(parse_requests_received(held)) << "the request did not arrive " << held;
      kill_sidecar();
    }
    return in_flight.get();
  }

  TempDir root;
  long status = 0;
  const fs::path resource_dir = root / "lib";
  const fs::path mail = root / "rent.eml";
  const fs::path requests = root / "requests.jsonl";
  LineLog log;
  ServiceSettings settings;
  Poisonable<RuntimeConfig> config;
  SidecarSupervisor supervisor;
};

TEST_F(SidecarSupervision, AKilledSidecarIsStartedAgainAndTheNextParseSucceeds) {
  fs::create_symlink(testing::fake_sidecar_program(), resource_dir / "kestrova-sidecar");
  start();
  const uint16_t first_port = port();
  const std::string parsed = "parsed text of " + mail.string();
  ASSERT_EQ(parse().text, parsed);

  // Twice in a row: the second start waits a short pause, then goes ahead.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const pid_t before = supervisor.pid().value_or(-1);
    kill_sidecar();
    EXPECT_EQ(parse().text, parsed);
    EXPECT_NE(supervisor.pid().value_or(before), before) << "a new sidecar answered";
    EXPECT_EQ(port(), first_port) << "the page's address stays right";
  }
}

TEST_F(SidecarSupervision, ARequestWhoseSidecarIsKilledUnderItIsSentOnceMore) {
  use_fake_that_holds_parsing(1);
  start();
  auto in_flight = std::async(std::launch::async, [&] { return parse(); });
  ASSERT_TRUE(parse_requests_received(1));
  kill_sidecar();
  EXPECT_EQ(in_flight.get().text, "parsed text of " + mail.string());
}

TEST_F(SidecarSupervision, ARequestThatLosesTheSidecarTwiceAnswersTheSupervisorsSentence) {
  use_fake_that_holds_parsing(2);
  start();
  auto in_flight = std::async(std::launch::async, [&] { return parse(); });
  for (size_t held = 1; held <= 2; ++held) {
    SCOPED_TRACE(held);
    ASSERT_TRUE(parse_requests_received(held));
    kill_sidecar();
  }
  EXPECT_EQ(testing::failure_of<CommandError>([&] { in_flight.get(); }),
            stopped_under_request_text());
  EXPECT_EQ(parse().text, "parsed text of " + mail.string()) << "the next file is read";
}

// The page's own fetch goes once more only while nothing of the answer has
// reached the page; otherwise the sidecar's end is told in a sentence, not in
// the transfer's raw words.
TEST_F(SidecarSupervision, APageFetchWhoseSidecarIsKilledBeforeItAnswersIsSentOnceMore) {
  use_fake_that_holds_parsing(1);
  start();
  EXPECT_EQ(page_parse_killed(1), "HTTP 200");
}

TEST_F(SidecarSupervision, APageFetchThatLosesTheSidecarTwiceAnswersTheSupervisorsSentence) {
  use_fake_that_holds_parsing(2);
  start();
  EXPECT_EQ(page_parse_killed(2), stopped_under_request_text());
}

TEST_F(SidecarSupervision, APageFetchWhoseSidecarIsKilledWhileItAnswersSaysSo) {
  use_fake_that_holds_parsing(1, {{"stall_after_bytes", 8}});
  start();
  EXPECT_EQ(page_parse_killed(1), stopped_while_answering_text());
}

TEST_F(SidecarSupervision, ACallerHoldingThePortTheSidecarLeftIsSentToItsNewPort) {
  fs::create_symlink(testing::fake_sidecar_program(), resource_dir / "kestrova-sidecar");
  start();
  const uint16_t left = port();
  const std::string parsed = "parsed text of " + mail.string();
  kill_sidecar();
  {
    const testing::LoopbackListener other_program(left);
    ASSERT_TRUE(other_program.ok());
    ASSERT_EQ(parse().text, parsed);
  }
  ASSERT_NE(port(), left) << "the sidecar moved";
  EXPECT_EQ(parse_at(left).text, parsed);
}

TEST_F(SidecarSupervision, ASidecarThatKeepsEndingIsRefusedWithASentence) {
  const fs::path program = resource_dir / "kestrova-sidecar";
  testing::write_file(program, "#!/bin/sh\nexit 1\n");
  fs::permissions(program, fs::perms::owner_all);
  start({.stable_run = 1h, .first_pause = 1h, .longest_pause = 2h, .longest_wait = 5s});

  EXPECT_EQ(testing::failure_of<CommandError>([&] { parse(); }),
            "The text extraction service stopped and could not be started again.");
  EXPECT_EQ(testing::failure_of<CommandError>([&] { parse(); }),
            "The text extraction service stopped 2 times in a row; it will be started again in "
            "3600 s. If it keeps stopping, restart Kestrova.");
  EXPECT_EQ(log.after("[sidecar] Using bundled binary: ").size(), 2u)
      << "nothing was started during the pause";
}

TEST_F(SidecarSupervision, NothingIsStartedForAProgramThatIsMissing) {
  start();
  EXPECT_FALSE(supervisor.pid().has_value());
  EXPECT_NO_THROW(supervisor.ensure_running());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(port(), settings.sidecar_port) << "the port is recorded all the same";
}

}  // namespace
}  // namespace kestrova::services
