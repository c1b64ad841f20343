#pragma once
// A backup folder while it is written: made under a hidden name beside its
// final one (".Kestrova-Backup-<stamp>.part") and locked while its writer
// lives. It gets its final name only once whole; a failed run removes it, and
// a killed run leaves it unlocked for the next backup into the same parent
// folder to sweep.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "utils/fd.h"

namespace kestrova::services {

class UnfinishedBackup {
 public:
  // Makes the hidden folder (and the missing folders above it). Throws Error
  // "Backup target already exists: <final folder>" when the final or the
  // hidden name is taken, or IoError.
  explicit UnfinishedBackup(const std::filesystem::path& final_folder);
  // Removes the hidden folder with everything in it unless `finish` ran.
  ~UnfinishedBackup();
  UnfinishedBackup(const UnfinishedBackup&) = delete;
  UnfinishedBackup& operator=(const UnfinishedBackup&) = delete;

  const std::filesystem::path& path() const { return working_; }  // where to write
  // Flushes the folder's own entries, gives it its final name, never
  // replacing an entry that took it meanwhile (Error "Backup target already
  // exists: ..."), and flushes that name and the folders made above it. The
  // files in it are the writer's to flush before. Throws IoError.
  void finish();

 private:
  std::filesystem::path final_;
  std::filesystem::path working_;
  std::vector<std::filesystem::path> made_parents_;  // outermost first
  std::optional<UniqueFd> lock_;
  bool finished_ = false;
};

// The hidden name a backup folder has while it is written.
std::filesystem::path unfinished_name(const std::filesystem::path& final_folder);

// Removes the hidden folders in `parent` that a killed backup left: named as
// only a backup names them, and held by no writer. Answers how many went.
// Never throws: what cannot be removed stays for the next run.
std::size_t sweep_unfinished_backups(const std::filesystem::path& parent);

}  // namespace kestrova::services
