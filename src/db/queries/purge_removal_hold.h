#pragma once
// A backup copies the database under the lock and the storage tree after it,
// without the lock. A purge in between would delete files that the copied
// database still names. While a hold lives, purges still delete their rows
// and record each file's removal, but leave the file on disk; once no hold is
// left, `finish_interrupted_purges` removes what they left (a start does it
// when the process ended first).
namespace kestrova::db {

// Process-wide. Taken under the database lock, in the same turn as the copy
// of the database it stands for.
class PurgeRemovalHold {
 public:
  PurgeRemovalHold();
  ~PurgeRemovalHold();
  PurgeRemovalHold(const PurgeRemovalHold&) = delete;
  PurgeRemovalHold& operator=(const PurgeRemovalHold&) = delete;
};

// Whether some hold lives now. Asked under the database lock.
bool purge_removals_held();

}  // namespace kestrova::db
