/*
 * Measures in three ways. run_isolated forks, lets the child run a group and write its figures as
 * JSON to a pipe, then reads them back and stamps each with the child's peak memory from wait4.
 * measure_latency registers a one-off Google Benchmark of one call per repetition, gathers the raw
 * repetition times through SampleCollector, folds them to each sample's fastest round and takes
 * percentiles. seconds_of and seconds_to_run time work on the steady clock.
 */
#include "measure.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "utils/fd.h"

namespace kestrova::bench {
namespace {

using Json = nlohmann::json;

// Absent limits become JSON null so from_json can leave them unset; the keys must match the ones
// from_json reads.
Json to_json(const Figure& f) {
  Json limit = f.limit ? Json(*f.limit) : Json();
  Json ratio_limit = f.ratio_limit ? Json(*f.ratio_limit) : Json();
  return {{"name", f.name},
          {"value", f.value},
          {"unit", f.unit},
          {"better", f.better == Better::kLower ? "lower" : "higher"},
          {"referenceName", f.reference_name},
          {"reference", f.reference},
          {"limit", limit},
          {"ratioLimit", ratio_limit}};
}

// `at` throws on a missing key, and that escapes run_isolated in the parent; any `better` other
// than "lower" reads as higher.
Figure from_json(const Json& j) {
  Figure f;
  f.name = j.at("name");
  f.value = j.at("value");
  f.unit = j.at("unit");
  f.better = j.at("better") == "lower" ? Better::kLower : Better::kHigher;
  f.reference_name = j.at("referenceName");
  f.reference = j.at("reference");
  if (!j.at("limit").is_null()) f.limit = j.at("limit").get<double>();
  if (!j.at("ratioLimit").is_null()) f.ratio_limit = j.at("ratioLimit").get<double>();
  return f;
}

// The child always ends here: a throwing group prints its message and exits with 1, and the flush
// is needed because _exit skips stdio's own flushing.
[[noreturn]] void run_child(int out, const std::function<std::vector<Figure>()>& group) {
  int code = 0;
  try {
    Json figures = Json::array();
    for (const auto& f : group()) figures.push_back(to_json(f));
    const std::string text = figures.dump();
    write_all(out, text.data(), text.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[bench] %s\n", e.what());
    code = 1;
  }
  std::fflush(nullptr);
  _exit(code);
}

// Google Benchmark reports its repetitions here; the statistics we want are
// computed from the raw samples ourselves.
class SampleCollector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  // Only per-repetition runs are kept, not the aggregate rows; with one iteration each, a run's
  // adjusted real time is one call, in milliseconds as the benchmark's unit sets.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration) samples_ms.push_back(run.GetAdjustedRealTime());
    }
  }
  std::vector<double> samples_ms;
};

}  // namespace

// The index floors fraction × (n − 1): with 100 samples, 0.5 gives index 49, the lower of the two
// middle samples.
double percentile(std::vector<double> sorted, double fraction) {
  std::sort(sorted.begin(), sorted.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

std::vector<Figure> run_isolated(const std::string& name,
                                 const std::function<std::vector<Figure>()>& group) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Flushing before the fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    run_child(pipe_fds[1], group);
  }
  // Closing the parent's write end lets the read loop see end of file once the child exits.
  close(pipe_fds[1]);
  UniqueFd in(pipe_fds[0]);
  std::string output;
  char buffer[65536];
  // The output is read in full before waiting, so a child writing more than the pipe holds never
  // blocks.
  for (size_t n; (n = read_some(in.get(), buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  int status = 0;
  rusage usage{};
  // The rusage covers this child alone; on Linux its ru_maxrss counts kibibytes.
  wait4(pid, &status, 0, &usage);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const Json parsed = Json::parse(output, nullptr, false);
  // A signal, a nonzero exit or output that does not parse (parse is told not to throw) all give
  // the one failed figure, whose empty unit main counts as a failure.
  if (!ok || parsed.is_discarded()) {
    Figure failed;
    failed.name = name + ": failed";
    return {failed};
  }
  std::vector<Figure> figures;
  for (const auto& j : parsed) {
    figures.push_back(from_json(j));
    figures.back().peak_kib = usage.ru_maxrss;
  }
  return figures;
}

Latency measure_latency(const std::string& name, size_t samples,
                        const std::function<void(size_t)>& call, size_t rounds,
                        const std::function<void(size_t)>& before) {
  // Up to five untimed warm-up calls, with i from 0 and without `before`.
  for (size_t i = 0; i < std::min<size_t>(samples, 5); ++i) call(i);
  size_t next = 0;
  benchmark::RegisterBenchmark(name.c_str(),
                               [&](benchmark::State& state) {
                                 for (auto _ : state) {
                                   // Repetition k calls with i = k % samples, so every round walks
                                   // the same indices in the same order.
                                   const size_t i = next++ % samples;
                                   if (before) {
                                     state.PauseTiming();
                                     before(i);
                                     state.ResumeTiming();
                                   }
                                   call(i);
                                 }
                               })
      ->Iterations(1)
      ->Repetitions(static_cast<int>(samples * rounds))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  SampleCollector collector;
  // Clearing after the run keeps later measurements from running this benchmark again; `next` and
  // the callbacks are held by reference, which holds because the run ends before return.
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::ClearRegisteredBenchmarks();
  // Any shortfall throws rather than letting percentiles run on a partial set.
  if (collector.samples_ms.size() != samples * rounds)
    throw std::runtime_error(name + ": samples missing");
  // The best of its rounds is each call's own cost; the rest is the machine.
  std::vector<double> best(collector.samples_ms.begin(), collector.samples_ms.begin() + samples);
  // Sample j of round r sits at r × samples + j: with 3 samples and 2 rounds, positions 3, 4 and 5
  // fold into 0, 1 and 2.
  for (size_t j = samples; j < collector.samples_ms.size(); ++j)
    best[j % samples] = std::min(best[j % samples], collector.samples_ms[j]);
  return {percentile(best, 0.5), percentile(best, 0.95)};
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Commands run in order; the first failure throws with up to 200 bytes of its error output, and no
// time is answered.
double seconds_to_run(const std::vector<platform::Argv>& commands) {
  return seconds_of([&] {
    for (const auto& argv : commands) {
      const auto result = platform::run_captured(argv);
      if (!result.status.success()) {
        throw std::runtime_error(argv.front() + " failed: " + result.stderr_bytes.substr(0, 200));
      }
    }
  });
}

}  // namespace kestrova::bench
