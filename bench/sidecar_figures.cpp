/*
 * Reports sidecar figures for vector search latency, OCR speed per page, OCR speed beside the
 * tesseract command, and peak memory under concurrent OCR. Vector search runs in process on a
 * VectorIndex filled with random unit vectors; the OCR speed figures call the sidecar's document
 * reader directly, after its languages are made ready. The memory figures start a real sidecar
 * process and send it HTTP requests from several threads, reading its peak resident memory once
 * all of them are done.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "figures.h"
#include "measure.h"
#include "sidecar/ocr/document_ocr.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/ocr/script_languages.h"
#include "sidecar/vector/vector_index.h"
#include "sidecar_process.h"
#include "support/document_fixtures.h"

namespace kestrova::bench {
namespace {

constexpr size_t kDimensions = 768;  // the usual size of a local embedding model
constexpr const char* kModel = "nomic-embed-text";

// Normal components divided by their Euclidean norm give a vector of length one pointing in a
// uniformly random direction.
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
  // A fixed seed gives every run the same index and the same queries.
  std::mt19937_64 random(11);
  sidecar::VectorIndex index;
  for (size_t i = 0; i < chunks; ++i) {
    // Chunk ids are spread over 1000 archive names by i % 1000, so 2000 chunks give two chunks per
    // archive.
    index.add(static_cast<int64_t>(i), "archive-" + std::to_string(i % 1000), kModel,
              unit_vector(random));
  }
  std::vector<std::vector<float>> queries;
  // Only 20 queries are drawn; samples beyond 20 reuse them cyclically through i % queries.size().
  for (int i = 0; i < 20; ++i) queries.push_back(unit_vector(random));
  const size_t samples = options.quick ? 10 : 50;
  const Latency ours = measure_latency("vector search", samples, [&](size_t i) {
    // DoNotOptimize keeps the search result alive so that the call is not optimised away.
    benchmark::DoNotOptimize(index.nearest(queries[i % queries.size()], kModel, std::nullopt, 10));
  });
  const std::string at =
      std::to_string(chunks / 1000) + "k chunks of " + std::to_string(kDimensions) + " dimensions";
  figures.push_back({.name = "sidecar vector search p95 @ " + at,
                     .value = ours.p95_ms,
                     .unit = "ms",
                     .limit = limit});
}

std::vector<std::string> invoice_lines(int number) {
  // Page 0 reads "Invoice BW-2024-100"; each page number shifts the invoice number by one, so
  // pages differ in their text.
  return {"Invoice BW-2024-" + std::to_string(100 + number), "Brightwater Plumbing Ltd",
          "Boiler repair, labour and parts", "Total due: 412.50 EUR"};
}

sidecar::ReadingDeadline far_deadline() {
  // An hour-long deadline, so no page is cut short while it is being timed.
  return sidecar::ReadingDeadline::in(std::chrono::hours(1));
}

double ocr_seconds_per_page(const std::filesystem::path& folder, int pages) {
  std::vector<testing::PdfPage> scanned;
  // Each page is marked true, the same flag the session's scanned PDF gives its first page.
  for (int i = 0; i < pages; ++i) scanned.push_back({invoice_lines(i), true});
  const auto pdf = folder / "scanned.pdf";
  std::filesystem::create_directories(folder);
  testing::write_pdf(pdf, scanned);
  // Readying the languages before seconds_of keeps their loading out of the timed work.
  sidecar::ocr_languages_ready();
  return seconds_of([&] {
           // The progress callback ignores its two counts.
           sidecar::read_document_text(
               pdf, [](uint32_t, uint32_t) {}, far_deadline());
         }) /
         pages;
}

// The same scanned pages (a multi-page TIFF) read by the sidecar's reader,
// its recognisers loaded, and by the tesseract command in one run, which
// loads its languages once for all the pages. Both recognise on one thread:
// the command's OpenMP team, on a machine as busy as a test runner, waits
// more than it works.
Figure ocr_against_tesseract(const std::filesystem::path& folder, int pages) {
  std::vector<std::vector<std::string>> lines;
  for (int i = 0; i < pages; ++i) lines.push_back(invoice_lines(i));
  std::filesystem::create_directories(folder);
  const auto tiff = folder / "scanned.tif";
  testing::write_tiff(tiff, lines);
  sidecar::ocr_languages_ready();
  const double ours = seconds_of([&] {
                        sidecar::read_document_text(
                            tiff, [](uint32_t, uint32_t) {}, far_deadline());
                      }) /
                      pages;
  // The command runs under env with OMP_THREAD_LIMIT=1, writing its text beside the TIFF and
  // reading all the sidecar's OCR languages.
  const double tool = seconds_to_run({{"env", "OMP_THREAD_LIMIT=1", "tesseract", tiff.string(),
                                       (folder / "tesseract-out").string(), "-l",
                                       std::string(sidecar::kAllOcrLanguages)}}) /
                      pages;
  return {.name = "sidecar OCR of a scanned page, beside the tesseract command",
          .value = ours,
          .unit = "s/page",
          .reference_name = "tesseract command",
          .reference = tool,
          .ratio_limit = 1.0};
}

// The sidecar as the program runs it, under steady OCR: `requests` requests
// for a scanned page, `at_once` at a time.
Figure peak_memory_under_ocr(const BenchOptions& options, int requests, int at_once) {
  const auto folder = options.work_dir / "ocr-memory";
  std::filesystem::create_directories(folder);
  const auto pdf = folder / "scanned.pdf";
  // A one-page scanned PDF, rewritten in the same folder at each call.
  testing::write_pdf(pdf, {{invoice_lines(0), true}});
  const SidecarProcess sidecar(options.binary_dir / "kestrova-sidecar");
  const std::string body = nlohmann::json{{"file_path", pdf.string()}, {"job_id", nullptr}}.dump();
  // Each thread takes a request number with next++; only the numbers 0 to requests - 1 pass the
  // test, so exactly `requests` posts go out in total whatever the thread count.
  std::atomic<int> next{0}, failures{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < at_once; ++i)
    senders.emplace_back([&] {
      while (next++ < requests)
        if (sidecar.post("/ocr", body) != 200) ++failures;
    });
  for (auto& sender : senders) sender.join();
  // The peak is read only after every sender has joined, and only when all requests succeeded.
  if (failures > 0) throw std::runtime_error("OCR requests failed under load");
  return {.name = "sidecar peak resident memory, " + std::to_string(requests) + " OCR requests " +
                  std::to_string(at_once) + " at a time",
          .value = sidecar.peak_resident_mib(),
          .unit = "MiB",
          .limit = 300.0};
}

}  // namespace

std::vector<Figure> sidecar_figures(const BenchOptions& options) {
  std::vector<Figure> figures;
  if (options.quick) {
    // A quick run measures a single 2k index with no limit; a full run measures 10k untargeted and
    // 100k held to 100 ms.
    add_vector_figures(options, 2000, std::nullopt, figures);
  } else {
    add_vector_figures(options, 10000, std::nullopt, figures);
    add_vector_figures(options, 100000, 100.0, figures);
  }
  figures.push_back({.name = "sidecar OCR of a scanned A4 page",
                     .value = ocr_seconds_per_page(options.work_dir / "ocr", options.quick ? 1 : 3),
                     .unit = "s/page"});
  figures.push_back(ocr_against_tesseract(options.work_dir / "ocr-tool", options.quick ? 2 : 4));
  figures.push_back(peak_memory_under_ocr(options, options.quick ? 12 : 40, 4));
  // Eight requests eight at a time put all the load in one burst, beside the steadier
  // four-at-a-time run above.
  figures.push_back(peak_memory_under_ocr(options, 8, 8));
  return figures;
}

}  // namespace kestrova::bench
