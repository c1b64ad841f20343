#pragma once
// Synthetic libraries for the benchmarks: a migrated database with archives
// and documents (rows, links and full-text rows as an import and an OCR pass
// leave them), made reproducibly from a seed and kept between runs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"

namespace kestrova::bench {

struct LibraryShape {
  int archives = 100;
  int documents = 10000;
  size_t words_per_document = 150;
  uint64_t seed = 42;
};

struct SyntheticLibrary {
  std::filesystem::path data_dir;  // holds kestrova.db
  std::filesystem::path storage_root;
  std::vector<std::string> archive_ids;
  std::vector<std::string> some_document_ids;  // a hundred of them, spread over the library
  std::vector<std::string> queries;  // drawn from the library's own text
};

// The library of `shape` under `cache_dir`, made on first use. Documents get
// rows and index entries but no files: the figures that read files make their own.
SyntheticLibrary library_for(const std::filesystem::path& cache_dir, const LibraryShape& shape);

// A new migrated library in `data_dir` with its storage root "<data_dir>/storage"
// and one archive, whose id it answers.
std::string make_empty_library(const std::filesystem::path& data_dir);

// `count` files of realistic sizes (a few KiB to a few MiB, most around
// 100-300 KiB) and mixed content under `folder`; answers their paths.
std::vector<std::filesystem::path> make_files(const std::filesystem::path& folder, int count,
                                              uint64_t seed);

}  // namespace kestrova::bench
