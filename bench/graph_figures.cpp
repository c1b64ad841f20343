#include "command_session.h"
#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {

// The core's answer the relation graph waits for: the strongest suggested
// relations, found from the facts the archives' documents share, on the
// largest library.
std::vector<Figure> graph_figures(const BenchOptions& options) {
  const LibraryShape shape = options.quick ? LibraryShape{.archives = 20, .documents = 1000}
                                           : LibraryShape{.archives = 1000, .documents = 100000};
  const SyntheticLibrary library = library_for(options.cache_dir, shape);
  CommandSession session(library.data_dir);
  const size_t samples = options.quick ? 3 : 20;
  const Latency suggestions = measure_latency("list_relation_suggestions", samples, [&](size_t) {
    session.call("list_relation_suggestions", Json::object());
  });
  const std::string at = " @ " + std::to_string(shape.archives) + " archives, " +
                         std::to_string(shape.documents) + " documents";
  return {
      {.name = "list_relation_suggestions median" + at,
       .value = suggestions.median_ms,
       .unit = "ms"},
      {.name = "list_relation_suggestions p95" + at, .value = suggestions.p95_ms, .unit = "ms"}};
}

}  // namespace kestrova::bench
