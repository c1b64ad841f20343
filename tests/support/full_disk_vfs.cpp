/*
 * Shims the engine's writes and shared-index mapping so that no file can grow. A write reaching
 * past the current size fails with SQLITE_FULL and errno ENOSPC. A mapping that asks to extend
 * fails with SQLITE_IOERR_SHMSIZE.
 */
#include "support/full_disk_vfs.h"

#include <cerrno>

namespace kestrova::testing {
namespace {

int write_within(sqlite3_file* real, const void* data, int amount, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  // On a 12288-byte file, a 4096-byte write at offset 8192 succeeds and one at offset 12288 fails;
  // a failed size query also counts as full.
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || offset + amount > size) {
    errno = ENOSPC;
    return SQLITE_FULL;
  }
  return real->pMethods->xWrite(real, data, amount, offset);
}

int map_shared_index(sqlite3_file* real, int page, int page_size, int extend,
                     void volatile** mapped) {
  // Pages that already exist still map; only extension fails.
  if (extend) {
    errno = ENOSPC;
    return SQLITE_IOERR_SHMSIZE;
  }
  return real->pMethods->xShmMap(real, page, page_size, extend, mapped);
}

const ShimCalls kFullDisk = {
    .write = write_within,
    .map_shared_index = map_shared_index,
    .last_error = [] { return ENOSPC; },
};

}  // namespace

FullDiskVfs::FullDiskVfs() : shim_(kFullDisk) {}

}  // namespace kestrova::testing
