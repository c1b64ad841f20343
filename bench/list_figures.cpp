/*
 * Times the library's list commands and one document's refresh on a synthetic library, built or
 * reused in the cache folder at a size set by the quick option, through one CommandSession opened
 * on its data folder. Each measure_latency call runs its command `samples` times and answers a
 * median and a 95th percentile. The calls share the session and run in order, so the repeated
 * suggestions follow straight on the ones that changed a setting before each call. Every figure's
 * name ends with the library's shape.
 */
#include "command_session.h"
#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {

// The lists the home, archive and graph pages open with, and the refresh of
// one document's full-text row (after each change of its tags or fields), on
// the largest library.
std::vector<Figure> list_figures(const BenchOptions& options) {
  const LibraryShape shape = options.quick ? LibraryShape{.archives = 20, .documents = 1000}
                                           : LibraryShape{.archives = 1000, .documents = 100000};
  const SyntheticLibrary library = library_for(options.cache_dir, shape);
  CommandSession session(library.data_dir);
  // With 100 samples the p95 is the sorted sample at index 94 (0.95 × 99 = 94.05, floored); with
  // 10 it is index 8, the second slowest.
  const size_t samples = options.quick ? 10 : 100;
  const Latency summaries = measure_latency("list_archive_summaries", samples, [&](size_t) {
    session.call("list_archive_summaries", Json::object());
  });
  const Latency report = measure_latency("list_report_documents", samples, [&](size_t) {
    session.call("list_report_documents", Json::object());
  });
  const Latency lean_report = measure_latency("list_report_documents lean", samples, [&](size_t) {
    session.call("list_report_documents", {{"lean", true}});
  });
  // The graph opened after any change reads them afresh; opened again on
  // the same library, it is given the last answer.
  const auto suggest = [&](size_t) { session.call("list_relation_suggestions", Json::object()); };
  // The explicit round count of 1 is there so that `before` can follow it; writing a setting whose
  // value changes with i, untimed, puts a change ahead of every timed call.
  const Latency suggestions =
      measure_latency("list_relation_suggestions", samples, suggest, 1, [&](size_t i) {
        session.call("update_setting", {{"key", "bench_marker"}, {"value", std::to_string(i)}});
      });
  // No `before` here, so each call comes straight after another on an unchanged library.
  const Latency repeated_suggestions =
      measure_latency("list_relation_suggestions repeated", samples, suggest);
  const auto& archives = library.archive_ids;
  // Sample i reads archive i modulo the count, so 100 samples over 1000 archives visit only the
  // first 100; the list must not be empty.
  const Latency documents = measure_latency("list_documents", samples, [&](size_t i) {
    session.call("list_documents", {{"archiveId", archives[i % archives.size()]}});
  });
  const auto& some_documents = library.some_document_ids;
  const Latency reindex = measure_latency("reindex_document", samples, [&](size_t i) {
    session.call("reindex_document", {{"id", some_documents[i % some_documents.size()]}});
  });
  const std::string at = " @ " + std::to_string(shape.archives) + " archives, " +
                         std::to_string(shape.documents) + " documents";
  // Not every timing reports both statistics: the repeated suggestions give only a median and
  // reindex_document only a p95.
  return {
      {.name = "list_archive_summaries median" + at, .value = summaries.median_ms, .unit = "ms"},
      {.name = "list_archive_summaries p95" + at, .value = summaries.p95_ms, .unit = "ms"},
      {.name = "list_report_documents median" + at, .value = report.median_ms, .unit = "ms"},
      {.name = "list_report_documents p95" + at, .value = report.p95_ms, .unit = "ms"},
      {.name = "list_report_documents lean median" + at,
       .value = lean_report.median_ms,
       .unit = "ms"},
      {.name = "list_report_documents lean p95" + at, .value = lean_report.p95_ms, .unit = "ms"},
      {.name = "list_relation_suggestions median" + at,
       .value = suggestions.median_ms,
       .unit = "ms"},
      {.name = "list_relation_suggestions p95" + at, .value = suggestions.p95_ms, .unit = "ms"},
      {.name = "list_relation_suggestions repeated median" + at,
       .value = repeated_suggestions.median_ms,
       .unit = "ms"},
      {.name = "list_documents median" + at, .value = documents.median_ms, .unit = "ms"},
      {.name = "list_documents p95" + at, .value = documents.p95_ms, .unit = "ms"},
      {.name = "reindex_document p95" + at, .value = reindex.p95_ms, .unit = "ms"}};
}

}  // namespace kestrova::bench
