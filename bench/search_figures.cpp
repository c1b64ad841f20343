/*
 * Measures keyword_search latency through a CommandSession against a bare ranked full-text MATCH
 * on the same database and the same queries, at one or more synthetic library sizes. Each library
 * adds a median figure and a p95 figure, each carrying the raw MATCH as its reference. Only the
 * 100k-document library of a full run sets targets on the p95.
 */
#include <optional>
#include <string>

#include "command_session.h"
#include "db/connection.h"
#include "db/queries/fts_query_builder.h"
#include "db/sqlite.h"
#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {
namespace {

// What the search box costs at its least: one ranked MATCH of the same query.
void raw_ranked_match(const db::Db& db, const std::string& query) {
  // A query that builds no MATCH expression returns at once, so it costs the reference nothing.
  const auto match = db::build_fts_query(query);
  if (!match) return;
  db::Statement st(db,
                   "SELECT document_id, bm25(documents_fts) FROM documents_fts "
                   "WHERE documents_fts MATCH ?1 ORDER BY rank LIMIT 50");
  st.bind(1, *match);
  // Every row is stepped through and dropped, so the time covers ranking and reading all of up to
  // 50 hits.
  while (st.step()) {
  }
}

std::string size_label(int documents) {
  // Integer division truncates: 10000 gives "10k", 1500 gives "1k", and 999 stays "999".
  return documents >= 1000 ? std::to_string(documents / 1000) + "k" : std::to_string(documents);
}

// The targets, when given, hold the 95th percentile to `p95_limit` and to
// one and a half times the raw MATCH.
void add_search_figures(const BenchOptions& options, const LibraryShape& shape,
                        std::optional<double> p95_limit, std::vector<Figure>& figures) {
  const SyntheticLibrary library = library_for(options.cache_dir, shape);
  const auto& queries = library.queries;
  // A quick run samples the first 30 queries; a full run samples every query of the library.
  const size_t samples = options.quick ? 30 : queries.size();
  CommandSession session(library.data_dir);
  const size_t rounds = options.quick ? 1 : 3;
  const Latency ours = measure_latency(
      "keyword_search", samples,
      [&](size_t i) { session.call("keyword_search", {{"query", queries[i]}}); }, rounds);
  // A second connection opened straight on the library's database file, so the reference sees the
  // same index as the session.
  const db::Db raw = db::open_db((library.data_dir / "kestrova.db").string(), std::nullopt);
  const Latency reference = measure_latency(
      "raw MATCH", samples, [&](size_t i) { raw_ranked_match(raw, queries[i]); }, rounds);
  const std::string at = " @ " + size_label(shape.documents) + " documents";
  figures.push_back({.name = "keyword_search median" + at,
                     .value = ours.median_ms,
                     .unit = "ms",
                     .reference_name = "ranked MATCH",
                     .reference = reference.median_ms});
  figures.push_back({.name = "keyword_search p95" + at,
                     .value = ours.p95_ms,
                     .unit = "ms",
                     .reference_name = "ranked MATCH",
                     .reference = reference.p95_ms,
                     .limit = p95_limit,
                     .ratio_limit = p95_limit ? std::optional(1.5) : std::nullopt});
}

}  // namespace

std::vector<Figure> search_figures(const BenchOptions& options) {
  std::vector<Figure> figures;
  if (options.quick) {
    add_search_figures(options, {.archives = 20, .documents = 1000}, std::nullopt, figures);
    return figures;
  }
  // The 10k library is reported without targets; only the 100k one is held to 50 ms.
  add_search_figures(options, {.archives = 100, .documents = 10000}, std::nullopt, figures);
  add_search_figures(options, {.archives = 1000, .documents = 100000}, 50.0, figures);
  return figures;
}

}  // namespace kestrova::bench
