#include "support/window_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>

#include "support/build_paths.h"
#include "support/program_environment.h"

namespace kestrova::testing {
namespace {

const std::string kProgram = kestrova_program().string();

// How long one run may take: two starts of the window (a restart) on a
// machine loaded to several times its cores take about a minute and a half.
// It stays below the test runner's own bound (300 s), so a run that hangs
// fails here with its output rather than being cut off without a word.
constexpr int kRunBoundSeconds = 240;
// `timeout` answers this when the bound ran out.
constexpr int kTimedOutStatus = 124;

}  // namespace

std::string unused_display_number() {
  static std::atomic<int> runs = 0;
  return std::to_string(100 + (getpid() * 7 + runs++ * 13) % 800);
}

WindowRun run_window(const std::filesystem::path& home, const std::string& probe,
                     const std::optional<std::filesystem::path>& screenshot,
                     const platform::Environment& extra, const std::string& display) {
  auto env = program_environment(home);
  env["KESTROVA_PROBE_SCRIPT"] = probe;
  if (screenshot) env["KESTROVA_SCREENSHOT_PATH"] = screenshot->string();
  for (const auto& [name, value] : extra) env[name] = value;
  WindowRun run;
  run.output = platform::run_captured(
      {"timeout", "--kill-after=10", std::to_string(kRunBoundSeconds), "xvfb-run", "-a", "-n",
       display, "-s", "-screen 0 1600x1000x24 -ac", kProgram},
      {.env = env});
  if (run.output.status.code == kTimedOutStatus)
    ADD_FAILURE() << "waited " << kRunBoundSeconds
                  << " s for the window to load its page, answer the probe and close itself"
                     " (at each start, a restart included); it did not.\n--- its output:\n"
                  << run.output.stdout_bytes << "\n--- its errors:\n"
                  << run.output.stderr_bytes;
  // GTK and WebKit name a call on a widget already destroyed, as a close by the
  // window manager once did, with a CRITICAL line and carry on.
  if (run.output.stderr_bytes.find("CRITICAL **") != std::string::npos)
    ADD_FAILURE() << "the window logged a CRITICAL:\n" << run.output.stderr_bytes;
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
