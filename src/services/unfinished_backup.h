#pragma once
// A backup folder while it is written: made under a hidden name beside its
// final one (".Kestrova-Backup-<stamp>.part"), locked while its writer lives
// and holding a record that names its writer (see HeldRecord), which another
// computer writing backups into the same folder on a share can see. It gets
// its final name only once whole; a failed run removes it, and a killed run
// leaves it for a later backup into the same parent folder to sweep.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/holder_record.h"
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
  // files in it are the writer's to flush before. Throws IoError, or the
  // Error of `require_still_there`.
  void finish();

  // Throws Error saying that the folder was removed before it was finished
  // when it is gone, or no longer holds its writer's record. Called when a
  // write into it failed, so that the user learns why.
  void require_still_there() const;

 private:
  std::filesystem::path final_;
  std::filesystem::path working_;
  std::vector<std::filesystem::path> made_parents_;  // outermost first
  std::optional<UniqueFd> lock_;
  std::optional<platform::HeldRecord> writer_;
  bool finished_ = false;
};

// The hidden name a backup folder has while it is written.
std::filesystem::path unfinished_name(const std::filesystem::path& final_folder);

// Removes the hidden folders in `parent` that a killed backup left: named as
// only a backup names them, locked by no writer on this computer, and
// provably abandoned by their writer wherever it ran (its record stale by
// `rules`, or, without a record, the folder unchanged past the stale bound).
// Answers how many went. Never throws: what cannot be removed stays.
std::size_t sweep_unfinished_backups(const std::filesystem::path& parent,
                                     const platform::HolderRules& rules = {});

}  // namespace kestrova::services
