#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "figures.h"
#include "measure.h"
#include "sidecar/ocr/document_ocr.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/vector/vector_index.h"
#include "support/document_fixtures.h"

namespace kestrova::bench {
namespace {

constexpr size_t kDimensions = 768;  // the usual size of a local embedding model
constexpr const char* kModel = "nomic-embed-text";

std::vector<float> unit_vector(std::mt19937_64& random) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kDimensions);
  float norm = 0;
  for (auto& x : v) {
    x = normal(random);
    norm += x * x;
  }
  for (auto& x : v) x /= std::sqrt(norm);
  return v;
}

void add_vector_figures(const BenchOptions& options, size_t chunks, std::optional<double> limit,
                        std::vector<Figure>& figures) {
  std::mt19937_64 random(11);
  sidecar::VectorIndex index;
  for (size_t i = 0; i < chunks; ++i) {
    index.add(static_cast<int64_t>(i), "archive-" + std::to_string(i % 1000), kModel,
              unit_vector(random));
  }
  std::vector<std::vector<float>> queries;
  for (int i = 0; i < 20; ++i) queries.push_back(unit_vector(random));
  const size_t samples = options.quick ? 10 : 50;
  const Latency ours = measure_latency("vector search", samples, [&](size_t i) {
    benchmark::DoNotOptimize(index.nearest(queries[i % queries.size()], kModel, std::nullopt, 10));
  });
  const std::string at =
      std::to_string(chunks / 1000) + "k chunks of " + std::to_string(kDimensions) + " dimensions";
  figures.push_back({.name = "sidecar vector search p95 @ " + at,
                     .value = ours.p95_ms,
                     .unit = "ms",
                     .limit = limit});
}

double ocr_seconds_per_page(const std::filesystem::path& folder, int pages) {
  std::vector<testing::PdfPage> scanned;
  for (int i = 0; i < pages; ++i) {
    scanned.push_back({{"Invoice BW-2024-" + std::to_string(100 + i), "Brightwater Plumbing Ltd",
                        "Boiler repair, labour and parts", "Total due: 412.50 EUR"},
                       true});
  }
  const auto pdf = folder / "scanned.pdf";
  std::filesystem::create_directories(folder);
  testing::write_pdf(pdf, scanned);
  sidecar::ocr_languages_ready();
  return seconds_of([&] { sidecar::read_document_text(pdf, [](uint32_t, uint32_t) {}); }) / pages;
}

}  // namespace

std::vector<Figure> sidecar_figures(const BenchOptions& options) {
  std::vector<Figure> figures;
  if (options.quick) {
    add_vector_figures(options, 2000, std::nullopt, figures);
  } else {
    add_vector_figures(options, 10000, std::nullopt, figures);
    add_vector_figures(options, 100000, 100.0, figures);
  }
  figures.push_back({.name = "sidecar OCR of a scanned A4 page",
                     .value = ocr_seconds_per_page(options.work_dir / "ocr", options.quick ? 1 : 3),
                     .unit = "s/page"});
  return figures;
}

}  // namespace kestrova::bench
