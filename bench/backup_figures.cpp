/*
 * Measures how fast a synthetic library is backed up and verified through the program's commands,
 * against a shell reference that copies the same storage tree with cp -r and checks it with
 * sha256sum -c. The checksum list is prepared before any timing, so the reference pays only for
 * copying and checking. The figure is megabytes per second, and it is met when the commands reach
 * at least twice the reference rate.
 */
#include <filesystem>
#include <fstream>

#include "command_session.h"
#include "figures.h"
#include "measure.h"
#include "synthetic_library.h"

namespace kestrova::bench {
namespace fs = std::filesystem;
namespace {

// The checksum list `sha256sum -c` reads, naming the files of the copy.
fs::path checksum_list(const fs::path& tree, const fs::path& copy, const fs::path& list) {
  // The file hashing here runs before any timing, so the reference is not charged for building its
  // own list.
  platform::Argv hash = {"sha256sum"};
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  for (const auto& f : files) hash.push_back(f.string());
  const auto out = platform::run_captured(hash);
  std::string text = out.stdout_bytes;
  // Every occurrence of the tree's path in the sha256sum output becomes the copy's path, so the
  // later check reads the copied files, for example storage/a.pdf becomes copy/a.pdf. Moving past
  // each replacement keeps a copy path that contains the tree path from being rewritten again.
  for (size_t at = 0; (at = text.find(tree.string(), at)) != std::string::npos;) {
    text.replace(at, tree.string().size(), copy.string());
    at += copy.string().size();
  }
  std::ofstream(list) << text;
  return list;
}

// Sums regular files only, in decimal megabytes (1e6 bytes), which matches the MB/s unit of the
// figure.
double tree_megabytes(const fs::path& tree) {
  double bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.is_regular_file()) bytes += static_cast<double>(entry.file_size());
  }
  return bytes / 1e6;
}

}  // namespace

// A library whose storage root holds realistic files, backed up and verified
// through the commands, against copying and checking the same tree by hand.
std::vector<Figure> backup_figures(const BenchOptions& options) {
  const fs::path work = options.work_dir / "backup";
  const std::string archive_id = make_empty_library(work / "library");
  const fs::path storage = work / "library" / "storage";
  make_files(storage / archive_id, options.quick ? 20 : 300, 13);
  const double mb = tree_megabytes(storage);

  CommandSession session(work / "library");
  fs::create_directories(work / "backups");
  std::string backup_dir;
  // The backup folder is captured here because verify_backup needs it next, so the two calls must
  // run in this order.
  const double backup = seconds_of([&] {
    backup_dir = session.call("create_backup", {{"destParent", (work / "backups").string()}})
                     .at("backupDir")
                     .get<std::string>();
  });
  const double verify = seconds_of([&] {
    session.call("verify_backup", {{"backupDir", backup_dir}});
  });

  const fs::path copy = work / "copy";
  const fs::path list = checksum_list(storage, copy, work / "SHA256SUMS");
  // Both commands are timed together, which mirrors the backup-plus-verify pair measured above.
  const double reference = seconds_to_run({{"cp", "-r", storage.string(), copy.string()},
                                           {"sha256sum", "--quiet", "-c", list.string()}});
  // Everything under the work folder is removed before returning, the copy and backups included.
  fs::remove_all(work);
  return {{.name = "create_backup + verify_backup",
           .value = mb / (backup + verify),
           .unit = "MB/s",
           .better = Better::kHigher,
           .reference_name = "cp -r + sha256sum -c",
           .reference = mb / reference,
           .ratio_limit = 2.0}};
}

}  // namespace kestrova::bench
