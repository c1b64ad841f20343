#include "support/full_disk_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace kestrova::testing {
namespace {

std::atomic<bool> disk_full{false};
sqlite3_vfs* real_vfs = nullptr;

// The engine's file with the real one right behind it.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
const sqlite3_io_methods& io(sqlite3_file* file) { return *real(file)->pMethods; }

int write_within(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  if (disk_full && (io(file).xFileSize(real(file), &size) != SQLITE_OK || offset + amount > size)) {
    errno = ENOSPC;
    return SQLITE_FULL;
  }
  return io(file).xWrite(real(file), data, amount, offset);
}

int map_shared_index(sqlite3_file* file, int page, int page_size, int extend,
                     void volatile** mapped) {
  if (disk_full && extend) {
    errno = ENOSPC;
    return SQLITE_IOERR_SHMSIZE;
  }
  return io(file).xShmMap(real(file), page, page_size, extend, mapped);
}

const sqlite3_io_methods kMethods = {
    3,
    [](sqlite3_file* f) { return io(f).xClose(real(f)); },
    [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
      return io(f).xRead(real(f), data, amount, offset);
    },
    write_within,
    [](sqlite3_file* f, sqlite3_int64 size) { return io(f).xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) { return io(f).xSync(real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return io(f).xFileSize(real(f), size); },
    [](sqlite3_file* f, int lock) { return io(f).xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return io(f).xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return io(f).xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return io(f).xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return io(f).xSectorSize(real(f)); },
    [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(real(f)); },
    map_shared_index,
    [](sqlite3_file* f, int offset, int n, int flags) {
      return io(f).xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { io(f).xShmBarrier(real(f)); },
    [](sqlite3_file* f, int remove) { return io(f).xShmUnmap(real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return io(f).xFetch(real(f), offset, amount, out);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* data) {
      return io(f).xUnfetch(real(f), offset, data);
    },
};

int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out_flags);
  shim->base.pMethods = shim->real->pMethods ? &kMethods : nullptr;
  return rc;
}

// Registered once, for the life of the process: connections keep it.
sqlite3_vfs* full_disk_vfs() {
  static sqlite3_vfs vfs = [] {
    real_vfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs shim = *real_vfs;
    shim.pNext = nullptr;
    shim.zName = "kestrova-full-disk";
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
    shim.xOpen = open_file;
    shim.xGetLastError = [](sqlite3_vfs* vfs, int size, char* text) {
      return disk_full ? ENOSPC : real_vfs->xGetLastError(vfs, size, text);
    };
    return shim;
  }();
  return &vfs;
}

}  // namespace

FullDiskVfs::FullDiskVfs() {
  sqlite3_vfs_register(full_disk_vfs(), /*makeDflt=*/1);
  disk_full = true;
}

FullDiskVfs::~FullDiskVfs() {
  disk_full = false;
  sqlite3_vfs_register(real_vfs, /*makeDflt=*/1);
}

}  // namespace kestrova::testing
