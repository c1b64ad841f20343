// The sidecar kept running for the session: one that was killed is started
// again by the next request, and one that cannot stay up is refused with a
// sentence instead of being started in a loop.
#include "services/sidecar_supervisor.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "commands/ocr_commands.h"
#include "support/build_paths.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"
#include "utils/errors.h"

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

  ParseResult parse() {
    return commands::process_file_parse(config, supervisor, root.path().string(), mail.string(),
                                        "eml", port());
  }

  // Kills the sidecar as the kernel would and waits until it is gone.
  void kill_sidecar() {
    const auto pid = supervisor.pid();
    ASSERT_TRUE(pid.has_value()) << "no sidecar runs";
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(testing::eventually([&] { return !supervisor.pid(); }))
        << "the killed sidecar is still there";
  }

  TempDir root;
  const fs::path resource_dir = root / "lib";
  const fs::path mail = root / "rent.eml";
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
