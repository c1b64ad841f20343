/*
 * Declares one entry point per group of the table. Each takes the shared options and returns its
 * figures, with peak_kib left at zero for the runner to fill.
 */
#pragma once
// The groups of the benchmark table; each runs in a process of its own.
#include <vector>

#include "figure.h"
#include "options.h"

namespace kestrova::bench {

std::vector<Figure> import_figures(const BenchOptions& options);
std::vector<Figure> search_figures(const BenchOptions& options);
std::vector<Figure> list_figures(const BenchOptions& options);
std::vector<Figure> backup_figures(const BenchOptions& options);
std::vector<Figure> sidecar_figures(const BenchOptions& options);
std::vector<Figure> parse_figures(const BenchOptions& options);
std::vector<Figure> ocr_figures(const BenchOptions& options);
std::vector<Figure> session_figures(const BenchOptions& options);
std::vector<Figure> startup_figures(const BenchOptions& options);
std::vector<Figure> request_figures(const BenchOptions& options);
std::vector<Figure> browser_figures(const BenchOptions& options);

}  // namespace kestrova::bench
