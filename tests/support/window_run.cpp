#include "support/window_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>

#include "support/program_environment.h"

namespace kestrova::testing {
namespace {

const std::string kProgram = std::string(KESTROVA_BINARY_DIR) + "/kestrova";

// A display number of its own for each run, so parallel tests do not meet.
std::string display_number() {
  static std::atomic<int> runs = 0;
  return std::to_string(100 + (getpid() * 7 + runs++ * 13) % 800);
}

}  // namespace

WindowRun run_window(const std::filesystem::path& home, const std::string& probe,
                     const std::optional<std::filesystem::path>& screenshot,
                     const platform::Environment& extra) {
  auto env = program_environment(home);
  env["KESTROVA_PROBE_SCRIPT"] = probe;
  if (screenshot) env["KESTROVA_SCREENSHOT_PATH"] = screenshot->string();
  for (const auto& [name, value] : extra) env[name] = value;
  WindowRun run;
  // The bound only stops a run that hangs; two window starts on a busy
  // machine take minutes.
  run.output = platform::run_captured({"timeout", "600", "xvfb-run", "-a", "-n", display_number(),
                                       "-s", "-screen 0 1600x1000x24", kProgram},
                                      {.env = env});
  static const std::regex kProbeLine(R"(^\[probe\] (.*)$)");
  std::smatch m;
  std::istringstream lines(run.output.stdout_bytes);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, m, kProbeLine)) continue;
    // A probe that threw reports "error: <message>", which is not JSON.
    const std::string result = m[1].str();
    run.probes.push_back(result.starts_with("error: ") ? Json(result) : Json::parse(result));
  }
  return run;
}

void require_xvfb() {
  if (!platform::run_captured({"sh", "-c", "command -v xvfb-run"}).status.success())
    FAIL() << "xvfb-run is missing: run scripts/setup";
}

}  // namespace kestrova::testing
