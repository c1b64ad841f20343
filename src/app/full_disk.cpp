#include "app/full_disk.h"

#include "db/wal_index.h"

namespace kestrova::app {

bool reports_full_disk(const db::DbError& failure, const std::filesystem::path& database) {
  if (failure.primary_code() == SQLITE_FULL) return true;
  // The engine reports some failed writes of a full disk only as I/O errors.
  return failure.primary_code() == SQLITE_IOERR &&
         db::wal_index_for(database) == db::WalIndex::kPrivate;
}

std::string full_disk_text(const std::filesystem::path& folder) {
  return std::string(kFullDiskPrefix) + folder.string() +
         " is full, so the library cannot be opened. Nothing is lost: free some space on that "
         "disk (empty the trash, move or delete large files), then choose Retry.";
}

}  // namespace kestrova::app
