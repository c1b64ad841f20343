#include <algorithm>
#include <cstddef>
#include <filesystem>

#include "command_session.h"
#include "durable_copy.h"
#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {
namespace fs = std::filesystem;
namespace {

double megabytes(const std::vector<fs::path>& files) {
  double bytes = 0;
  for (const auto& f : files) bytes += static_cast<double>(fs::file_size(f));
  return bytes / 1e6;
}

// Both are timed over the same alternating slices of the files, so that a
// machine busy with other work weighs on both alike.
constexpr size_t kSlices = 10;

struct Seconds {
  double ours = 0;
  double copy = 0;             // the file made durable
  double copy_and_commit = 0;  // the file and its record made durable
};

Seconds import_and_reference_seconds(const fs::path& work, const std::vector<fs::path>& files) {
  const fs::path data_dir = work / "library";
  const std::string archive_id = make_empty_library(data_dir);
  CommandSession session(data_dir);
  const std::string root = (data_dir / "storage").string();
  const size_t per_slice = (files.size() + kSlices - 1) / kSlices;
  Seconds seconds;
  for (size_t begin = 0; begin < files.size(); begin += per_slice) {
    const std::vector<fs::path> slice(
        files.begin() + static_cast<std::ptrdiff_t>(begin),
        files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), begin + per_slice)));
    seconds.ours += seconds_of([&] {
      for (const auto& file : slice) {
        session.call("upload_document",
                     {{"payload", {{"archiveId", archive_id}, {"sourcePath", file.string()}}},
                      {"storageRoot", root}});
      }
    });
    seconds.copy += durable_copy_seconds(work / "copies", slice);
    seconds.copy_and_commit +=
        durable_copy_and_commit_seconds(work / "committed-copies", work / "copies.db", slice);
  }
  return seconds;
}

}  // namespace

std::vector<Figure> import_figures(const BenchOptions& options) {
  const fs::path work = options.work_dir / "import";
  const auto files = make_files(work / "files", options.quick ? 20 : 300, 7);
  const double mb = megabytes(files);
  const Seconds seconds = import_and_reference_seconds(work, files);
  fs::remove_all(work);
  const double count = static_cast<double>(files.size());

  // An import that answered must survive a power cut, file and record alike,
  // so it is held to a copy and a commit that are just as durable: three
  // flushes a file, each of which empties the device's cache.
  Figure throughput{.name = "import (upload_document)",
                    .value = mb / seconds.ours,
                    .unit = "MB/s",
                    .better = Better::kHigher,
                    .reference_name = "read, SHA-256, write, flush file and folder, commit a row",
                    .reference = mb / seconds.copy_and_commit,
                    .ratio_limit = 0.8};
  Figure per_file = throughput;
  per_file.value = count / seconds.ours;
  per_file.unit = "files/s";
  per_file.reference = count / seconds.copy_and_commit;
  // For information: the copy alone makes one flush fewer than an import can.
  Figure throughput_to_copy = throughput;
  throughput_to_copy.reference_name = "read, SHA-256, write, flush file and folder";
  throughput_to_copy.reference = mb / seconds.copy;
  throughput_to_copy.ratio_limit.reset();
  Figure per_file_to_copy = throughput_to_copy;
  per_file_to_copy.value = per_file.value;
  per_file_to_copy.unit = "files/s";
  per_file_to_copy.reference = count / seconds.copy;
  return {throughput, per_file, throughput_to_copy, per_file_to_copy};
}

}  // namespace kestrova::bench
