#pragma once
// Ways of measuring: a group of figures in a child process of its own (so
// its peak memory is its own), latency samples through Google Benchmark, and
// the wall time of reference programs.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "figure.h"
#include "platform/process.h"

namespace kestrova::bench {

// Runs `group` in a forked child and answers its figures, each carrying the
// child's peak resident memory. A failed group answers one figure named
// "<name>: failed".
std::vector<Figure> run_isolated(const std::string& name,
                                 const std::function<std::vector<Figure>()>& group);

// The sample below which `fraction` of `samples` lie (0.5: the median).
// `samples` is not empty.
double percentile(std::vector<double> samples, double fraction);

struct Latency {
  double median_ms = 0;
  double p95_ms = 0;
};

// Calls `call(i)` for i = 0 .. samples-1, `rounds` times over (after a short
// warm-up), and answers the median and the 95th percentile over the samples
// of each sample's fastest round. `before(i)`, when given, runs untimed ahead
// of each call.
Latency measure_latency(const std::string& name, size_t samples,
                        const std::function<void(size_t)>& call, size_t rounds = 1,
                        const std::function<void(size_t)>& before = {});

// Wall seconds of running `commands` one after the other; throws when one fails.
double seconds_to_run(const std::vector<platform::Argv>& commands);

// Wall seconds of `work`.
double seconds_of(const std::function<void()>& work);

}  // namespace kestrova::bench
