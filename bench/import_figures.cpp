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

double import_seconds(const fs::path& data_dir, const std::vector<fs::path>& files) {
  const std::string archive_id = make_empty_library(data_dir);
  CommandSession session(data_dir);
  const std::string root = (data_dir / "storage").string();
  return seconds_of([&] {
    for (const auto& file : files) {
      session.call("upload_document",
                   {{"payload", {{"archiveId", archive_id}, {"sourcePath", file.string()}}},
                    {"storageRoot", root}});
    }
  });
}

}  // namespace

std::vector<Figure> import_figures(const BenchOptions& options) {
  const fs::path work = options.work_dir / "import";
  const auto files = make_files(work / "files", options.quick ? 20 : 300, 7);
  const double mb = megabytes(files);
  const double ours = import_seconds(work / "library", files);
  const double reference = durable_copy_seconds(work / "copies", files);
  fs::remove_all(work);

  // An import that answered must survive a power cut, so it is held to a
  // copy that is just as durable.
  Figure throughput{.name = "import (upload_document)",
                    .value = mb / ours,
                    .unit = "MB/s",
                    .better = Better::kHigher,
                    .reference_name = "read, SHA-256, write, flush file and folder",
                    .reference = mb / reference,
                    .ratio_limit = 0.8};
  Figure per_file = throughput;
  per_file.value = static_cast<double>(files.size()) / ours;
  per_file.unit = "files/s";
  per_file.reference = static_cast<double>(files.size()) / reference;
  return {throughput, per_file};
}

}  // namespace kestrova::bench
