// Starting the model server and the sidecar: which program runs where, with
// what environment, what the log says, and what is left when it fails.
#include "services/local_services.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <regex>
#include <set>

#include "support/scoped_env.h"
#include "support/service_fakes.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeModelServer;
using testing::kEnvDumpChild;
using testing::LineLog;
using testing::ScopedEnv;
using testing::TempDir;

// True only when `pid` is no longer a child of this process, meaning it was already waited for. A
// child still running makes waitpid return 0, and a zombie is reaped here and its pid returned, so
// both give false.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Environment lines are compared without regard to the order the stub prints them in.
std::set<std::string> as_set(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

// Each test gets a fresh temporary root holding a `bin` and a `lib/kestrova` folder, settings that
// point at them, two ports found free, and a log that records every line.
class LocalServices : public ::testing::Test {
 protected:
  LocalServices() {
    fs::create_directories(exe_dir);
    fs::create_directories(resource_dir);
    // The executable folder is searched as the first place and the resource folder as the second;
    // the third slot is left empty.
    settings.folders = {exe_dir, resource_dir, std::nullopt};
    // The "default" port is one found free at setup, so a FakeModelServer started on it stands for
    // a model server that is already running.
    settings.ollama_port = testing::unused_loopback_port();
    settings.sidecar_port = testing::unused_loopback_port();
    // 40 probes with 50 ms pauses give about 2 s of waiting plus the probe timeouts, enough for
    // the fake server yet short when it never answers.
    settings.health_probes = 40;
    settings.probe_pause = 50ms;
    settings.probe_timeouts = {100ms, 100ms, 300ms};
    settings.log = log.sink();
  }

  uint16_t default_port() const { return settings.ollama_port; }

  // A stub that reports its environment, arguments and folder, put where a
  // shipped executable is looked for.
  fs::path install_env_dump(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    // The symlink makes the stub run under `name`. Its CWD line is checked against fs::canonical
    // of the folder.
    fs::create_symlink(kEnvDumpChild, folder / name);
    return folder / name;
  }

  // The pid in "[ollama] Started (pid N) on ...", or -1.
  pid_t started_pid() const {
    // The first matching line wins. When the spawn failed, no "Started" line exists and -1 comes
    // back.
    static const std::regex kStarted(R"(^Started \(pid (\d+)\) on 127\.0\.0\.1:\d+$)");
    for (const auto& line : log.after("[ollama] ")) {
      std::smatch m;
      if (std::regex_match(line, m, kStarted)) return std::stoi(m[1]);
    }
    return -1;
  }

  LineLog log;
  TempDir root;
  // These paths are built from `root`, so they must stay declared after it. `settings` is filled
  // in the constructor body once all of them exist.
  const fs::path exe_dir = root / "bin";
  const fs::path resource_dir = root / "lib" / "kestrova";
  const fs::path models_dir = root / "data" / "ollama";
  ServiceSettings settings;
};

TEST_F(LocalServices, WithoutABundledServerTheDefaultPortIsUsed) {
  const std::string none_bundled = "[ollama] (This build bundles none: start Ollama on 127.0.0.1:" +
                                   std::to_string(default_port()) +
                                   ", or set another address in Settings.)";
  struct Case {
    std::string_view name;
    bool server_on_default_port;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"nothing there", false, {"[ollama] Bundled binary not found.", none_bundled}},
      {"a server already running",
       true,
       {"[ollama] Bundled binary not found.", none_bundled,
        "[ollama] Falling back to existing Ollama on 127.0.0.1:" + std::to_string(default_port()) +
            "."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case lets the whole line list be compared exactly.
    LineLog lines;
    settings.log = lines.sink();
    // The fake server lives only for this iteration, so the port is free again for the next case.
    std::optional<FakeModelServer> existing;
    if (c.server_on_default_port) existing.emplace("{}", default_port());
    const OllamaStart started = start_ollama(settings, models_dir);
    EXPECT_EQ(started.port, default_port());
    EXPECT_EQ(started.child, nullptr);
    EXPECT_EQ(lines.lines(), c.want);
  }
}

TEST_F(LocalServices, ABundledServerRunsOnTheFirstFreePortAndIsKeptOnceItAnswers) {
  // With the default port taken, a successful start must land on a higher port.
  FakeModelServer existing("{}", default_port());  // takes the first candidate
  const fs::path program = testing::install_fake_ollama(resource_dir);
  // The probing ends when the server answers; the bound only has to outlast
  // a start on a busy machine.
  settings.health_probes = 400;
  OllamaStart started = start_ollama(settings, models_dir);

  ASSERT_NE(started.child, nullptr);
  EXPECT_GT(started.port, default_port());
  EXPECT_TRUE(probe_ollama_health(started.port));
  const std::string host = "127.0.0.1:" + std::to_string(started.port);
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  // The first four lines must come in this order: binary, host, models folder, then pid and
  // address.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{
                "[ollama] Using binary: " + program.string(), "[ollama] OLLAMA_HOST → " + host,
                "[ollama] OLLAMA_MODELS → " + models_dir.string(),
                "[ollama] Started (pid " + std::to_string(started.child->pid()) + ") on " + host}));
  EXPECT_TRUE(fs::is_directory(models_dir));
  // The server's own output reaches the log asynchronously, hence the polling.
  EXPECT_TRUE(testing::eventually([&] {
    const auto output = log.after("[ollama] fake model server listening on " + host);
    return !output.empty();
  })) << "the server's own output is copied with the tag";

  const pid_t pid = started.child->pid();
  // Dropping the handle must stop the process and wait for it; `reaped` then confirms no zombie
  // remains, and the port no longer answers.
  started.child.reset();
  EXPECT_TRUE(reaped(pid));
  EXPECT_FALSE(probe_ollama_health(started.port, settings.probe_timeouts));
}

TEST_F(LocalServices, AServerThatNeverAnswersIsKilledAndTheDefaultPortUsed) {
  struct Case {
    std::string_view name;
    bool server_on_default_port;
    std::string last_line;
  };
  const Case cases[] = {
      {"nothing else", false, "[ollama] No Ollama available — AI features will be unavailable."},
      {"a server already running", true,
       "[ollama] Falling back to existing Ollama on 127.0.0.1:" + std::to_string(default_port()) +
           "."},
  };
  settings.health_probes = 4;
  // The fake answers 500 on /api/tags, so it never counts as healthy. Four probes keep each case
  // short.
  testing::install_fake_ollama(exe_dir, R"({"routes": {"GET /api/tags": {"status": 500}}})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineLog lines;
    settings.log = lines.sink();
    std::optional<FakeModelServer> existing;
    if (c.server_on_default_port) existing.emplace("{}", default_port());
    const OllamaStart started = start_ollama(settings, models_dir);

    EXPECT_EQ(started.port, default_port());
    EXPECT_EQ(started.child, nullptr);
    const auto ours = lines.after("[ollama] Started (pid ");
    ASSERT_EQ(ours.size(), 1u);
    const pid_t pid = std::stoi(ours[0]);
    EXPECT_TRUE(reaped(pid)) << "killed and waited for, never left a zombie";
    const auto all = lines.lines();
    // The port in this message varies, so only its start and end are matched.
    const auto never = std::find_if(all.begin(), all.end(), [](const std::string& line) {
      return line.starts_with("[ollama] Our bundled instance never became healthy on :") &&
             line.ends_with(".");
    });
    ASSERT_NE(never, all.end());
    // The final line depends on whether another server holds the default port: fall back to it, or
    // report that none is available.
    EXPECT_EQ(all.back(), c.last_line);
  }
}

TEST_F(LocalServices, TheServerGetsACleanEnvironmentWithOnlyWhatItNeeds) {
  struct Case {
    std::string_view name;
    std::optional<std::string> home;
    std::optional<std::string> tmpdir;
    std::string want_home;
    std::string want_tmpdir;
  };
  // With HOME and TMPDIR unset, HOME is passed empty and TMPDIR falls back to /tmp.
  const Case cases[] = {
      {"ours passed on", "/home/someone", "/var/tmp/someone", "/home/someone", "/var/tmp/someone"},
      {"unset", std::nullopt, std::nullopt, "", "/tmp"},
  };
  install_env_dump(exe_dir, "ollama");
  // The set comparison is exact, so the secret variable or any other extra variable reaching the
  // child fails the test.
  ScopedEnv secret("KESTROVA_TEST_SECRET", "must not pass");
  ScopedEnv path("PATH", "/usr/bin:/bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineLog lines;
    settings.log = lines.sink();
    ScopedEnv home("HOME", c.home);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    start_ollama(settings, models_dir);

    // The host is taken from the log, so the expectation does not depend on which port was chosen.
    const auto ours = lines.after("[ollama] OLLAMA_HOST → ");
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(as_set(lines.after("[ollama] ENV ")),
              (std::set<std::string>{
                  "HOME=" + c.want_home, "PATH=/usr/bin:/bin", "TMPDIR=" + c.want_tmpdir,
                  "OLLAMA_MODELS=" + models_dir.string(), "OLLAMA_HOST=" + ours[0],
                  "OLLAMA_ORIGINS=http://127.0.0.1:*,http://localhost:*"}));
    EXPECT_EQ(lines.after("[ollama] ARG "), std::vector<std::string>{"serve"});
    EXPECT_EQ(lines.after("[ollama] CWD "),
              std::vector<std::string>{fs::canonical(exe_dir).string()});
  }
}

TEST_F(LocalServices, ARuntimeLibraryFolderBecomesTheWorkingFolderAndMayHoldTheServer) {
  struct Case {
    std::string_view name;
    bool server_in_libs;
  };
  const Case cases[] = {{"libraries only", false}, {"with its own server", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    // Only `bin` is searched. The `ollama-libs-cpu` folder beside it is found as a sibling of that
    // folder.
    settings.folders = {app / "bin", std::nullopt, std::nullopt};
    const fs::path found = install_env_dump(app / "bin", "ollama");
    const fs::path libs = app / "ollama-libs-cpu";
    fs::create_directories(libs);
    // When the libraries folder holds its own `ollama`, that program is preferred over the one in
    // `bin`.
    const fs::path program = c.server_in_libs ? install_env_dump(libs, "ollama") : found;
    LineLog lines;
    settings.log = lines.sink();
    start_ollama(settings, models_dir);

    EXPECT_EQ(lines.after("[ollama] Using binary: "), std::vector<std::string>{program.string()});
    EXPECT_EQ(lines.after("[ollama] libs dir → "), std::vector<std::string>{libs.string()});
    EXPECT_EQ(lines.after("[ollama] CWD "), std::vector<std::string>{fs::canonical(libs).string()});
    const auto env = lines.after("[ollama] ENV OLLAMA_LIBRARY_PATH=");
    EXPECT_EQ(env, std::vector<std::string>{libs.string()});
  }
}

TEST_F(LocalServices, AServerThatCannotStartIsReportedAndTheDefaultPortUsed) {
  // A plain file without execute permission makes the spawn fail with EACCES. The start then falls
  // back to the default port with no child and no "Started" line.
  testing::write_file(exe_dir / "ollama", "not a program");
  const OllamaStart started = start_ollama(settings, models_dir);
  EXPECT_EQ(started.port, default_port());
  EXPECT_EQ(started.child, nullptr);
  const auto lines = log.lines();
  EXPECT_EQ(lines.back(), "[ollama] Failed to spawn: Permission denied (os error 13)");
  EXPECT_EQ(started_pid(), -1);
}

TEST_F(LocalServices, TheSidecarGetsItsPortTheServersAddressAndTheToken) {
  const fs::path program = install_env_dump(resource_dir, "kestrova-sidecar");
  ScopedEnv secret("KESTROVA_TEST_SECRET", "must not pass");
  ScopedEnv home("HOME", "/home/someone");
  auto started = start_sidecar(settings, "http://127.0.0.1:11500", "the-token");
  ASSERT_NE(started.child, nullptr);
  EXPECT_EQ(started.port, settings.sidecar_port);
  // Waiting for the stub to exit means all its output has been logged before it is checked.
  ASSERT_TRUE(testing::eventually([&] { return started.child->has_exited(); }));
  started.child.reset();

  const std::string port = std::to_string(settings.sidecar_port);
  EXPECT_EQ(log.lines().front(),
            "[sidecar] Using bundled binary: " + program.string() + " (port " + port + ")");
  // PATH and TMPDIR are expected as this test process has them, with /tmp when TMPDIR is unset.
  EXPECT_EQ(as_set(log.after("[sidecar] ENV ")),
            (std::set<std::string>{
                "HOME=/home/someone", "PATH=" + std::string(getenv("PATH")),
                "TMPDIR=" + std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp"),
                "OLLAMA_URL=http://127.0.0.1:11500", "KESTROVA_SIDECAR_TOKEN=the-token"}));
  EXPECT_EQ(log.after("[sidecar] ARG "), std::vector<std::string>{port});
  EXPECT_EQ(log.after("[sidecar] CWD "),
            std::vector<std::string>{fs::canonical(resource_dir).string()});
  // The child's stderr is logged with the tag, and so is a final line with no newline.
  EXPECT_EQ(log.after("[sidecar] to stderr"), std::vector<std::string>{""});
  EXPECT_EQ(log.after("[sidecar] last line"), std::vector<std::string>{" without newline"});
}

// Two programs starting together can find the same port free; the one whose
// sidecar loses it must not go on talking to the other's.
TEST_F(LocalServices, ASidecarThatLosesItsPortIsStartedAgainOnTheNext) {
  const fs::path program = resource_dir / "kestrova-sidecar";
  // The first run leaves a marker file next to the script and exits with the port-taken code. The
  // second run prints a listening line and sleeps 30 s, so it is still running when checked.
  testing::write_file(program,
                      "#!/bin/sh\n"
                      "if [ ! -e \"$0.lost\" ]; then touch \"$0.lost\"; exit " +
                          std::to_string(kSidecarPortTakenExit) +
                          "; fi\n"
                          "echo \"[sidecar] listening on 127.0.0.1:$1\" >&2\n"
                          "exec sleep 30\n");
  fs::permissions(program, fs::perms::owner_all);

  auto started = start_sidecar(settings, "http://127.0.0.1:11500", "t");
  ASSERT_NE(started.child, nullptr);
  // After the port-taken exit, the retry uses a higher port than the configured one.
  EXPECT_GT(started.port, settings.sidecar_port);
  EXPECT_FALSE(started.child->has_exited()) << "the second one listens and stays";
  EXPECT_EQ(log.after("[sidecar] Port "),
            std::vector<std::string>{std::to_string(settings.sidecar_port) +
                                     " was taken; trying the next one."});
  // The tag appears twice because the script's own line already begins with "[sidecar]".
  EXPECT_EQ(log.after("[sidecar] [sidecar] listening on 127.0.0.1:"),
            std::vector<std::string>{std::to_string(started.port)});
}

TEST_F(LocalServices, AMissingOrBrokenSidecarLeavesNoChild) {
  // No sidecar is installed anywhere, so there is nothing to start.
  auto missing = start_sidecar(settings, "http://127.0.0.1:11434", "t");
  EXPECT_EQ(missing.child, nullptr);
  EXPECT_EQ(missing.port, settings.sidecar_port) << "the port is recorded all the same";
  EXPECT_TRUE(log.lines().empty()) << "a missing sidecar is silent";

  const fs::path program = exe_dir / "kestrova-sidecar";
  testing::write_file(program, "not a program");
  EXPECT_EQ(start_sidecar(settings, "http://127.0.0.1:11434", "t").child, nullptr);
  const std::string port = std::to_string(settings.sidecar_port);
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "[sidecar] Using bundled binary: " + program.string() + " (port " + port + ")",
          "[sidecar] Failed to spawn " + program.string() + ": Permission denied (os error 13)"}));
}

// A token is 64 lowercase hex digits, and two calls must not return the same one.
TEST(SidecarToken, IsFreshRandomHexEachTime) {
  const std::string a = new_sidecar_token();
  EXPECT_TRUE(std::regex_match(a, std::regex("^[0-9a-f]{64}$"))) << a;
  EXPECT_NE(a, new_sidecar_token());
}

}  // namespace
}  // namespace kestrova::services
