// Start-up with the local services: what the shared state holds, what the
// page is told, and that nothing outlives the program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <regex>

#include "app/setup.h"
#include "support/build_paths.h"
#include "support/service_fakes.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LineLog;
using testing::TempDir;

// With WNOHANG, waitpid returns -1/ECHILD only when `pid` is no longer an unwaited child of this
// process. A child that is still running returns 0 and a zombie is reaped here, so both give
// false.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// A stub sidecar that stays up like a server would.
void install_lingering_sidecar(const fs::path& folder) {
  fs::create_directories(folder);
  // The env-dump child stands in for the sidecar. The empty `linger` file is placed beside it, and
  // the test later waits for a "[sidecar] lingering" line.
  fs::copy_file(testing::kEnvDumpChild, folder / "kestrova-sidecar");
  testing::write_file(folder / "linger", "");
}

TEST(StartupServices, RecordsBothServicesAndStopsThemWhenTheStateGoes) {
  LineLog log;
  TempDir root;
  testing::install_fake_ollama(root / "res");
  install_lingering_sidecar(root / "res");
  services::ServiceSettings settings;
  settings.folders = {std::nullopt, root / "res", std::nullopt};
  settings.ollama_port = testing::unused_loopback_port();
  settings.sidecar_port = testing::unused_loopback_port();
  // 400 probes 50 ms apart give the services up to 20 s to become healthy.
  settings.probe_pause = 50ms;
  settings.health_probes = 400;
  settings.log = log.sink();

  auto state = app::setup_app(root / "data", {.local_services = settings});
  // The config is copied out under its lock so it can be checked without holding it.
  const auto config = state->runtime_config.with([](app::RuntimeConfig& c) { return c; });
  const pid_t ollama_pid = state->ollama_process.with([](auto& child) { return child->pid(); });
  const pid_t sidecar_pid = state->sidecar.pid().value_or(-1);

  EXPECT_EQ(config.ollama_url, config.bundled_ollama_url);
  const uint16_t ollama_port = static_cast<uint16_t>(std::stoi(config.ollama_url.substr(17)));
  EXPECT_EQ(config.ollama_url, "http://127.0.0.1:" + std::to_string(ollama_port));
  EXPECT_TRUE(services::probe_ollama_health(ollama_port));
  // The recorded sidecar port must not be below the port that was asked for.
  EXPECT_GE(config.sidecar_port, settings.sidecar_port);
  // The token must be exactly 64 lowercase hex characters.
  EXPECT_TRUE(std::regex_match(config.sidecar_token, std::regex("^[0-9a-f]{64}$")));
  EXPECT_TRUE(fs::is_directory(root / "data" / "ollama"));
  // This waits until the stub has started and written its lines, so the ENV and ARG lines checked
  // below are already in the log.
  ASSERT_TRUE(testing::eventually([&] { return !log.after("[sidecar] lingering").empty(); }));
  EXPECT_EQ(log.after("[sidecar] ENV OLLAMA_URL="), std::vector<std::string>{config.ollama_url});
  EXPECT_EQ(log.after("[sidecar] ENV KESTROVA_SIDECAR_TOKEN="),
            std::vector<std::string>{config.sidecar_token});
  EXPECT_EQ(log.after("[sidecar] ARG "),
            std::vector<std::string>{std::to_string(config.sidecar_port)});
  // The token may appear only in the stub's own ENV dump and in no other log line.
  for (const auto& line : log.lines()) {
    if (!line.starts_with("[sidecar] ENV ")) {
      EXPECT_EQ(line.find(config.sidecar_token), std::string::npos) << line;
    }
  }

  // Dropping the state must stop both children and wait for them, so neither pid is still a child
  // afterwards and Ollama no longer answers.
  state.reset();
  EXPECT_TRUE(reaped(ollama_pid));
  EXPECT_TRUE(reaped(sidecar_pid));
  EXPECT_FALSE(services::probe_ollama_health(ollama_port));
}

// `kestrova --serve` with a stderr we can read.
class ServedProgram {
 public:
  // Port 0 leaves the choice of port to the program. The real port and token are then read from
  // its "serving at" line.
  ServedProgram(const fs::path& home, const fs::path& resources)
      : child_({{testing::kestrova_program().string(), "--serve", "--port", "0"},
                {{"HOME", home.string()},
                 {"XDG_DATA_HOME", home.string()},
                 {"PATH", getenv("PATH")},
                 {"KESTROVA_RESOURCE_DIR", resources.string()}},
                {}}) {
    child_.pump_output("kestrova", log_.sink());
    static const std::regex kAddress(
        R"(^Kestrova is serving at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)");
    const bool up = testing::eventually([&] {
      for (const auto& line : log_.after("[kestrova] ")) {
        std::smatch m;
        if (!std::regex_match(line, m, kAddress)) continue;
        port_ = std::stoi(m[1]);
        token_ = m[2];
        return true;
      }
      // If the child exits before printing the address, the wait ends with `port_` still 0, and
      // the check below throws.
      return child_.has_exited();
    });
    if (!up || port_ == 0) throw std::runtime_error("kestrova did not start serving");
  }

  // Every command is posted with an empty JSON object and the bearer token. A missing reply or any
  // status other than 200 throws.
  Json call(const std::string& command) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/ipc/" + command, {{"Authorization", "Bearer " + token_}}, "{}",
                           "application/json");
    if (!res || res->status != 200) throw std::runtime_error(command + " failed");
    return Json::parse(res->body);
  }

  // Stops it as a user would and waits for it to end.
  bool stop() {
    // SIGTERM is what a logout or `kill` sends. `stop` reports whether the program then ended
    // within the wait.
    kill(child_.pid(), SIGTERM);
    return testing::eventually([&] { return child_.has_exited(); });
  }

  std::vector<std::string> lines() const { return log_.after("[kestrova] "); }

 private:
  LineLog log_;
  platform::ChildProcess child_;
  int port_ = 0;
  std::string token_;
};

// The bundled server is the fake, as strict as the real one about the
// environment the program gives it; a model only it holds shows that the
// program talks to it and not to a server it fell back to.
TEST(StartupServices, TheServedProgramStartsTheBundledServerWithItsOwnEnvironmentAndUsesIt) {
  TempDir home;
  TempDir resources;
  // The fake holds a model no other server would have, so seeing it in `check_ollama` proves the
  // bundled server answered.
  testing::install_fake_ollama(resources.path(), R"({"models": ["only-bundled"]})");
  ServedProgram program(home.path(), resources.path());

  const Json config = program.call("get_runtime_config");
  const std::string url = config.at("ollamaUrl");
  EXPECT_EQ(config.at("bundledOllamaUrl"), url);
  const std::string host = url.substr(std::string("http://").size());
  const uint16_t ollama_port = static_cast<uint16_t>(std::stoi(host.substr(10)));
  EXPECT_TRUE(services::probe_ollama_health(ollama_port));
  const int sidecar_port = config.at("sidecarPort");
  // Only `ollamaUrl`, `bundledOllamaUrl` and `sidecarPort` may reach the page.
  EXPECT_EQ(config.size(), 3u) << "the sidecar's token is not the page's business";

  const auto lines = program.lines();
  const auto has = [&](const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
  };
  // The data folder lies under `home` because `XDG_DATA_HOME` is set to it.
  const fs::path data = home / "com.kestrova.app";
  EXPECT_TRUE(has("[ollama] Using binary: " + (resources / "ollama").string()));
  EXPECT_TRUE(has("[ollama] OLLAMA_HOST → " + host));
  EXPECT_TRUE(has("[ollama] OLLAMA_MODELS → " + (data / "ollama").string()));
  for (const auto& line : lines) {
    EXPECT_FALSE(line.starts_with("[ollama] Our bundled instance never became healthy")) << line;
    EXPECT_FALSE(line.starts_with("[ollama] Falling back")) << line;
  }
  // The fake's "only-bundled" must come back as "only-bundled:latest".
  EXPECT_EQ(program.call("check_ollama"), Json::array({"only-bundled:latest"}));
  // The sidecar built beside the program comes before any in the resources.
  const std::string sidecar = (testing::build_dir() / "kestrova-sidecar").string();
  EXPECT_TRUE(has("[sidecar] Using bundled binary: " + sidecar + " (port " +
                  std::to_string(sidecar_port) + ")"));
  // The sidecar's own "[sidecar] listening" line arrives with the program's "[sidecar] " prefix
  // added, and possibly after start-up, hence the wait.
  EXPECT_TRUE(testing::eventually([&] {
    const auto now = program.lines();
    return std::find(now.begin(), now.end(),
                     "[sidecar] [sidecar] listening on 127.0.0.1:" +
                         std::to_string(sidecar_port)) != now.end();
  }));

  EXPECT_TRUE(program.stop());
  // Once the program has stopped, the bundled Ollama must no longer answer on its port.
  EXPECT_FALSE(services::probe_ollama_health(ollama_port));
}

}  // namespace
}  // namespace kestrova
