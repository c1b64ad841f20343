#include <filesystem>

#include "command_session.h"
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

// `cp` of the files into a folder, then `sha256sum` of the copies.
double copy_and_hash_seconds(const fs::path& target, const std::vector<fs::path>& files) {
  fs::create_directories(target);
  platform::Argv copy = {"cp"}, hash = {"sha256sum"};
  for (const auto& f : files) {
    copy.push_back(f.string());
    hash.push_back((target / f.filename()).string());
  }
  copy.push_back(target.string());
  return seconds_to_run({copy, hash});
}

double openssl_hash_seconds(const std::vector<fs::path>& files) {
  platform::Argv hash = {"openssl", "dgst", "-sha256"};
  for (const auto& f : files) hash.push_back(f.string());
  return seconds_to_run({hash});
}

}  // namespace

std::vector<Figure> import_figures(const BenchOptions& options) {
  const fs::path work = options.work_dir / "import";
  const auto files = make_files(work / "files", options.quick ? 20 : 300, 7);
  const double mb = megabytes(files);
  const double ours = import_seconds(work / "library", files);
  const double copy_hash = copy_and_hash_seconds(work / "copies", files);
  const double hash_only = openssl_hash_seconds(files);
  fs::remove_all(work);

  Figure vs_copy{.name = "import (upload_document)",
                 .value = mb / ours,
                 .unit = "MB/s",
                 .better = Better::kHigher,
                 .reference_name = "cp + sha256sum",
                 .reference = mb / copy_hash,
                 .ratio_limit = 3.0};
  Figure vs_hash = vs_copy;
  vs_hash.reference_name = "openssl dgst -sha256";
  vs_hash.reference = mb / hash_only;
  vs_hash.ratio_limit = 0.7;
  Figure per_file{.name = "import (upload_document)",
                  .value = static_cast<double>(files.size()) / ours,
                  .unit = "files/s",
                  .better = Better::kHigher};
  return {vs_copy, vs_hash, per_file};
}

}  // namespace kestrova::bench
