#pragma once
// Runs the built `kestrova` window under Xvfb with its test hooks: a probe
// script run in the page once it has loaded (its result printed as a
// "[probe] " line) and a snapshot of the page; the window then closes itself.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "utils/json_columns.h"

namespace kestrova::testing {

struct WindowRun {
  platform::CapturedOutput output;
  std::vector<Json> probes;  // the result of each "[probe]" line, in order
};

// A display number of its own, so parallel runs do not meet.
std::string unused_display_number();

// One run on the home folder `home` (see program_environment), with `extra`
// added to the environment, on the virtual display `display`. Waits for the
// window to close, at most 240 s for the whole run; past that the run is
// ended and the calling test fails with its output, as it does when GTK or
// WebKit logged a CRITICAL.
WindowRun run_window(const std::filesystem::path& home, const std::string& probe,
                     const std::optional<std::filesystem::path>& screenshot = std::nullopt,
                     const platform::Environment& extra = {},
                     const std::string& display = unused_display_number());

// Fails the calling test when xvfb-run is not installed.
void require_xvfb();

}  // namespace kestrova::testing
