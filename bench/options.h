#pragma once
#include <filesystem>

namespace kestrova::bench {

struct BenchOptions {
  bool quick = false;                // a smoke run: small sizes, few samples
  std::filesystem::path work_dir;    // scratch space, removed at the end
  std::filesystem::path cache_dir;   // synthetic libraries kept between runs
  std::filesystem::path binary_dir;  // where kestrova and kestrova-sidecar are built
  std::filesystem::path source_dir;  // the project, for the browser group's scripts
};

}  // namespace kestrova::bench
