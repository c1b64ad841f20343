// Runs the benchmark groups and prints one Markdown table of figures, each
// beside the reference measured in the same run.
//   kestrova_bench [--quick] [--cache <folder>] [--only <group>]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "figures.h"
#include "measure.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

using namespace kestrova::bench;

int main(int argc, char** argv) {
  BenchOptions options;
  options.cache_dir = kestrova::testing::build_dir() / "bench-cache";
  options.binary_dir = kestrova::testing::build_dir();
  options.source_dir = kestrova::testing::source_dir();
  std::string only;  // one group, for a profile of it
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.quick = true;
    } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      // A library's storage root is stored in it, and the program refuses
      // a relative one.
      options.cache_dir = std::filesystem::absolute(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--cache <folder>] [--only <group>]\n", argv[0]);
      return 2;
    }
  }
  // Google Benchmark only measures here; its own console output stays quiet.
  int bench_argc = 1;
  benchmark::Initialize(&bench_argc, argv);
  kestrova::testing::TempDir work;
  options.work_dir = work.path();
  std::filesystem::create_directories(options.cache_dir);

  const std::pair<const char*, std::function<std::vector<Figure>(const BenchOptions&)>> groups[] = {
      {"import", import_figures},    {"search", search_figures},   {"lists", list_figures},
      {"backup", backup_figures},    {"sidecar", sidecar_figures}, {"parse", parse_figures},
      {"ocr", ocr_figures},          {"session", session_figures}, {"startup", startup_figures},
      {"requests", request_figures}, {"browser", browser_figures}};
  std::vector<Figure> figures;
  bool failed = false;
  for (const auto& [name, group] : groups) {
    if (!only.empty() && only != name) continue;
    std::fprintf(stderr, "[bench] %s...\n", name);
    for (auto& f : run_isolated(name, [&] { return group(options); })) {
      failed = failed || f.unit.empty();
      figures.push_back(std::move(f));
    }
  }
  std::printf("%s", markdown_table(figures).c_str());
  return failed ? 1 : 0;
}
