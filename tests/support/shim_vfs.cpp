/*
 * Builds a SQLite VFS that copies the default one but opens each file as a ShimFile whose real
 * file sits in the same allocation right after it. Every file method either calls the hook in the
 * active ShimCalls table or the real file's own method, so a test changes behaviour by swapping
 * one atomic pointer. ScopedShimVfs makes the shim the default and installs a table; its
 * destructor puts the all-null table back before restoring the real default.
 */
#include "support/shim_vfs.h"

#include <atomic>

namespace kestrova::testing {
namespace {

const ShimCalls kPassThrough{};
// Atomic, so a call on another thread reads either the old table or the new one whole.
std::atomic<const ShimCalls*> active{&kPassThrough};
// Set on the first shim_vfs() call and used by every open and error lookup after it.
sqlite3_vfs* real_vfs = nullptr;

const ShimCalls& calls() { return *active.load(); }

// The engine's file with the real one right behind it.
struct ShimFile {
  // Must come first: SQLite hands the methods a pointer to base, which is cast back to ShimFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
const sqlite3_io_methods& io(sqlite3_file* file) { return *real(file)->pMethods; }

int shim_read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  if (const auto answer = calls().read) return answer(real(f), data, amount, offset);
  return io(f).xRead(real(f), data, amount, offset);
}

int shim_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (const auto answer = calls().write) return answer(real(f), data, amount, offset);
  return io(f).xWrite(real(f), data, amount, offset);
}

int shim_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const auto answer = calls().truncate) return answer(real(f), size);
  return io(f).xTruncate(real(f), size);
}

int shim_sync(sqlite3_file* f, int flags) {
  if (const auto answer = calls().sync) return answer(real(f), flags);
  return io(f).xSync(real(f), flags);
}

int shim_map_shared_index(sqlite3_file* f, int page, int page_size, int extend,
                          void volatile** mapped) {
  if (const auto answer = calls().map_shared_index)
    return answer(real(f), page, page_size, extend, mapped);
  return io(f).xShmMap(real(f), page, page_size, extend, mapped);
}

// Version 3 maps files into memory; version 2 has every call but those.
constexpr sqlite3_io_methods methods(int version) {
  return {
      version,
      [](sqlite3_file* f) { return io(f).xClose(real(f)); },
      shim_read,
      shim_write,
      shim_truncate,
      shim_sync,
      [](sqlite3_file* f, sqlite3_int64* size) { return io(f).xFileSize(real(f), size); },
      [](sqlite3_file* f, int lock) { return io(f).xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return io(f).xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) { return io(f).xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return io(f).xFileControl(real(f), op, arg); },
      [](sqlite3_file* f) { return io(f).xSectorSize(real(f)); },
      [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(real(f)); },
      shim_map_shared_index,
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
}

constexpr sqlite3_io_methods kMapping = methods(3);
constexpr sqlite3_io_methods kNotMapping = methods(2);

int open_file(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // szOsFile reserves room for the real file right after the ShimFile, and shim + 1 points there.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out_flags);
  // The table is picked at open time, so a file keeps its version even after the hooks change.
  const sqlite3_io_methods* methods = calls().mapped_reads ? &kMapping : &kNotMapping;
  // If the real open left pMethods null, the shim's pMethods is null too, and SQLite then makes no
  // xClose call on the file.
  shim->base.pMethods = shim->real->pMethods ? methods : nullptr;
  return rc;
}

// Registered once, for the life of the process: connections keep it.
sqlite3_vfs* shim_vfs() {
  static sqlite3_vfs vfs = [] {
    real_vfs = sqlite3_vfs_find(nullptr);
    // Copies every field of the real VFS, then replaces the name, size, open and error calls;
    // pNext is cleared before registration.
    sqlite3_vfs shim = *real_vfs;
    shim.pNext = nullptr;
    shim.zName = "kestrova-test-shim";
    // Example: on a 64-bit build ShimFile is two pointers, 16 bytes, so a real size of 120 becomes
    // 136.
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
    shim.xOpen = open_file;
    shim.xGetLastError = [](sqlite3_vfs* vfs, int size, char* text) {
      if (const auto answer = calls().last_error)
        if (const int err = answer()) return err;
      return real_vfs->xGetLastError(vfs, size, text);
    };
    return shim;
  }();
  return &vfs;
}

}  // namespace

ScopedShimVfs::ScopedShimVfs(const ShimCalls& shim_calls) {
  sqlite3_vfs_register(shim_vfs(), /*makeDflt=*/1);
  active = &shim_calls;
}

ScopedShimVfs::~ScopedShimVfs() {
  // Pass-through returns first, so files still open through the shim stop using the test's table
  // before the real VFS becomes the default again.
  active = &kPassThrough;
  sqlite3_vfs_register(real_vfs, /*makeDflt=*/1);
}

}  // namespace kestrova::testing
