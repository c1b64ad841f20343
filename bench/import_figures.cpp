#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_session.h"
#include "durable_copy.h"
#include "figures.h"
#include "measure.h"
#include "support/fat_like_drive.h"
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

// A storage folder on sshfs over a slow link: no no-replace renames, inode
// numbers per path, and every call that names or places a file waits.
constexpr auto kShareCallDelay = std::chrono::milliseconds(2);
constexpr int kFilledArchiveFiles = 2'000;

// Imports answered per second onto that share, into an archive whose folder
// already holds `files_before` files; a refused import counts for nothing.
double share_imports_per_second(const fs::path& work, const std::vector<fs::path>& files,
                                int files_before) {
  const fs::path data_dir = work / ("library-" + std::to_string(files_before));
  const std::string archive_id = make_empty_library(data_dir);
  CommandSession session(data_dir);
  const fs::path root = data_dir / "storage";
  fs::create_directories(root / archive_id);
  for (int i = 0; i < files_before; ++i)
    std::ofstream(root / archive_id / ("earlier-" + std::to_string(i) + ".pdf")) << i;
  const testing::FatLikeDrive share(
      root, testing::DriveRules().with_links().like_fuse_without_inodes().delaying_each_call(
                kShareCallDelay));
  double imported = 0;
  const double seconds = seconds_of([&] {
    for (const auto& file : files) {
      try {
        session.call("upload_document",
                     {{"payload", {{"archiveId", archive_id}, {"sourcePath", file.string()}}},
                      {"storageRoot", root.string()}});
        ++imported;
      } catch (const std::runtime_error&) {
      }
    }
  });
  return imported / seconds;
}

std::vector<Figure> share_import_figures(const BenchOptions& options) {
  const fs::path work = options.work_dir / "share-import";
  const auto files = make_files(work / "files", options.quick ? 3 : 30, 11);
  const double empty = share_imports_per_second(work, files, 0);
  const double filled = share_imports_per_second(work, files, kFilledArchiveFiles);
  fs::remove_all(work);
  Figure into_empty{.name = "import onto sshfs, 2 ms a call, empty archive",
                    .value = empty,
                    .unit = "files/s",
                    .better = Better::kHigher};
  // The kept name is found without reading the folder: an archive that grows
  // costs an import no more calls.
  Figure into_filled{.name = "import onto sshfs, 2 ms a call, archive of 2,000 files",
                     .value = filled,
                     .unit = "files/s",
                     .better = Better::kHigher,
                     .reference_name = "the same into an empty archive",
                     .reference = empty,
                     .ratio_limit = 0.8};
  return {into_empty, into_filled};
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
  std::vector<Figure> figures = {throughput, per_file, throughput_to_copy, per_file_to_copy};
  for (auto& figure : share_import_figures(options)) figures.push_back(std::move(figure));
  return figures;
}

}  // namespace kestrova::bench
