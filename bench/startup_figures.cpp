#include <httplib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "figures.h"
#include "measure.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace kestrova::bench {
namespace {

// Seconds from starting `kestrova --serve` to the answer of its first
// command; its stop afterwards is not counted.
double start_to_first_answer(const std::filesystem::path& home) {
  std::optional<testing::ServeProcess> server;
  const double seconds = seconds_of([&] {
    server.emplace(home);
    httplib::Client client("127.0.0.1", server->port());
    const auto reply =
        client.Post("/ipc/get_settings", {{"Authorization", "Bearer " + server->token()}}, "{}",
                    "application/json");
    if (!reply || reply->status != 200) throw std::runtime_error("get_settings was not answered");
  });
  server->stop(SIGTERM);
  return seconds;
}

}  // namespace

// A start on a library that already exists, as every start after the first
// is; no model server runs.
std::vector<Figure> startup_figures(const BenchOptions& options) {
  testing::TempDir home;
  start_to_first_answer(home.path());
  std::vector<double> samples;
  for (int i = 0; i < (options.quick ? 2 : 7); ++i) {
    samples.push_back(start_to_first_answer(home.path()) * 1000);
  }
  std::sort(samples.begin(), samples.end());
  return {{.name = "cold start of --serve to first answer",
           .value = samples[samples.size() / 2],
           .unit = "ms",
           .limit = 300.0}};
}

}  // namespace kestrova::bench
