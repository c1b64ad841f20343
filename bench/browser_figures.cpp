#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {

namespace {

// A row of one amount in a unit of its own: the largest sample (or the one
// value), better lower unless the row says "higher", with an optional target
// and an optional reference measured beside it and a least ratio to that.
Figure amount_figure(const std::string& name, const nlohmann::json& row) {
  Figure figure{
      .name = name,
      .value =
          row.contains("value") ? row.at("value").get<double>() : row.at("largest").get<double>(),
      .unit = row.at("unit").get<std::string>(),
      .better = row.value("better", "lower") == "higher" ? Better::kHigher : Better::kLower};
  if (row.contains("target")) figure.limit = row.at("target").get<double>();
  if (row.contains("referenceName")) {
    figure.reference_name = row.at("referenceName").get<std::string>();
    figure.reference = row.at("reference").get<double>();
  }
  if (row.contains("ratioTarget")) figure.ratio_limit = row.at("ratioTarget").get<double>();
  return figure;
}

// The figures of the modules of bench/browser/run.mjs whose file name begins
// with `only` (every module when empty), measured on a library of `shape`.
void add_page_figures(const BenchOptions& options, const LibraryShape& shape,
                      const std::string& only, std::vector<Figure>& figures) {
  const SyntheticLibrary library = library_for(options.cache_dir, shape);
  platform::Argv argv = {"/usr/bin/env",
                         "node",
                         (options.source_dir / "bench" / "browser" / "run.mjs").string(),
                         "--build",
                         options.binary_dir.string(),
                         "--library",
                         library.data_dir.string()};
  if (options.quick) argv.push_back("--quick");
  if (!only.empty()) argv.insert(argv.end(), {"--only", only});
  const auto run = platform::run_captured(argv);
  if (!run.status.success())
    throw std::runtime_error("bench/browser/run.mjs failed:\n" + run.stderr_bytes);
  // Its progress and each figure against its target, as the other groups show theirs.
  std::fputs(run.stderr_bytes.c_str(), stderr);

  const std::string at = " @ " + std::to_string(shape.archives) + " archives, " +
                         std::to_string(shape.documents) + " documents";
  for (const auto& row : nlohmann::json::parse(run.stdout_bytes)) {
    if (row.contains("error")) {
      figures.push_back({.name = row.at("name").get<std::string>() + ": failed" + at});
      continue;
    }
    // A module that makes a library of its own says so; its rows are not of `shape`.
    const auto name = row.at("name").get<std::string>();
    const std::string where = row.value("ownLibrary", false) ? "" : at;
    if (row.contains("unit")) {
      figures.push_back(amount_figure(name + where, row));
      continue;
    }
    const auto samples = row.at("samplesMs").get<std::vector<double>>();
    if (samples.empty()) throw std::runtime_error("no samples for " + row.at("name").dump());
    const double target = row.at("targetMs").get<double>();
    figures.push_back({.name = name + " median" + where,
                       .value = percentile(samples, 0.5),
                       .unit = "ms",
                       .limit = target});
    figures.push_back({.name = name + " p95" + where,
                       .value = percentile(samples, 0.95),
                       .unit = "ms",
                       .limit = target});
  }
}

}  // namespace

// The page's figures, measured by bench/browser/run.mjs in headless chromium
// against `kestrova --serve`: every page on the largest library, and the
// search and the chat also on a library of ten thousand documents. Each
// module gives samples in milliseconds and a target, reported here as median
// and p95, or an amount of another unit (the largest of its samples) and its
// target, or its failure, which leaves the other modules' figures standing.
std::vector<Figure> browser_figures(const BenchOptions& options) {
  std::vector<Figure> figures;
  if (options.quick) {
    add_page_figures(options, {.archives = 20, .documents = 1000}, "", figures);
    return figures;
  }
  add_page_figures(options, {.archives = 1000, .documents = 100000}, "", figures);
  add_page_figures(options, {.archives = 100, .documents = 10000}, "search_chat", figures);
  return figures;
}

}  // namespace kestrova::bench
