/*
 * Wraps the engine's default way to files in a layer that changes one thing: a read that comes
 * back short while it lies within the file's size becomes SQLITE_IOERR_READ. Every file the layer
 * opens keeps its header first and the default's file right behind it. Each I/O call reaches the
 * file beneath through the pointer stored in that header. Which table of calls a file gets follows
 * the version the file beneath reports, clamped to 1 to 3. whole_reads_vfs builds one layer for
 * each distinct default it meets, registers it once under a mutex and returns the name to open
 * connections with.
 */
#include "db/whole_reads_vfs.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova::db {

namespace {

// The engine's file, with the file of the way beneath right behind it.
struct WholeReadsFile {
  // Must stay the first member: the engine hands back this same address as a sqlite3_file*, and
  // the helpers cast it to WholeReadsFile.
  sqlite3_file base;
  // Points into the same allocation as this struct, just past it; szOsFile in the constructor
  // makes that room.
  sqlite3_file* below;
};

sqlite3_file* below(sqlite3_file* file) { return reinterpret_cast<WholeReadsFile*>(file)->below; }
const sqlite3_io_methods& io(sqlite3_file* file) { return *below(file)->pMethods; }
sqlite3_vfs* below(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Within the file's size, a short read is the drive's failure; past its end,
// the engine's normal case.
int read_whole(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  const int rc = io(f).xRead(below(f), data, amount, offset);
  if (rc != SQLITE_IOERR_SHORT_READ) return rc;
  sqlite3_int64 size = 0;
  // A size that cannot be read gives no way to tell past-end from within-file, so it counts as a
  // real failure.
  if (io(f).xFileSize(below(f), &size) != SQLITE_OK) return SQLITE_IOERR_READ;
  // With an 8192-byte file, a 4096-byte read at offset 4096 ends at 8192, within the size, and
  // fails. The same read at 8192 ends at 12288, past the end, and keeps SQLITE_IOERR_SHORT_READ.
  return offset + amount <= size ? SQLITE_IOERR_READ : rc;
}

// The calls of each version; the file beneath says which version it has.
constexpr sqlite3_io_methods whole_reads_methods(int version) {
  return {
      version,
      [](sqlite3_file* f) { return io(f).xClose(below(f)); },
      read_whole,
      [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        return io(f).xWrite(below(f), data, amount, offset);
      },
      [](sqlite3_file* f, sqlite3_int64 size) { return io(f).xTruncate(below(f), size); },
      [](sqlite3_file* f, int flags) { return io(f).xSync(below(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return io(f).xFileSize(below(f), size); },
      [](sqlite3_file* f, int lock) { return io(f).xLock(below(f), lock); },
      [](sqlite3_file* f, int lock) { return io(f).xUnlock(below(f), lock); },
      [](sqlite3_file* f, int* out) { return io(f).xCheckReservedLock(below(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return io(f).xFileControl(below(f), op, arg); },
      [](sqlite3_file* f) { return io(f).xSectorSize(below(f)); },
      [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(below(f)); },
      [](sqlite3_file* f, int page, int page_size, int extend, void volatile** mapped) {
        return io(f).xShmMap(below(f), page, page_size, extend, mapped);
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return io(f).xShmLock(below(f), offset, n, flags);
      },
      [](sqlite3_file* f) { io(f).xShmBarrier(below(f)); },
      [](sqlite3_file* f, int remove) { return io(f).xShmUnmap(below(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return io(f).xFetch(below(f), offset, amount, out);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, void* data) {
        return io(f).xUnfetch(below(f), offset, data);
      },
  };
}

// Static tables, so each file's pMethods pointer stays valid for as long as the file is open; a
// table's index is its version minus one.
constexpr sqlite3_io_methods kWholeReadsMethods[] = {whole_reads_methods(1), whole_reads_methods(2),
                                                     whole_reads_methods(3)};

const sqlite3_io_methods* methods_like(const sqlite3_io_methods* beneath) {
  if (!beneath) return nullptr;
  // Version 0 gets table 1 and version 4 gets table 3, so the engine is never offered calls this
  // layer does not forward.
  const int version = beneath->iVersion < 1 ? 1 : beneath->iVersion > 3 ? 3 : beneath->iVersion;
  return &kWholeReadsMethods[version - 1];
}

int open_whole_reads(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                     int* out_flags) {
  auto* layer = reinterpret_cast<WholeReadsFile*>(file);
  // layer + 1 is the first byte past the header, inside the szOsFile bytes the engine allocated
  // for this file.
  layer->below = reinterpret_cast<sqlite3_file*>(layer + 1);
  const int rc = below(vfs)->xOpen(below(vfs), name, layer->below, flags, out_flags);
  // Set even on failure when the file beneath has calls: the engine closes it then.
  layer->base.pMethods = methods_like(layer->below->pMethods);
  return rc;
}

// The layer over `beneath`; every call but the opening of files goes to it.
struct WholeReadsVfs {
  explicit WholeReadsVfs(sqlite3_vfs* beneath)
      : name("kestrova-whole-reads/" + std::string(beneath->zName)) {
    vfs.iVersion = beneath->iVersion;
    // The engine allocates this many bytes for each open file: the layer's header plus the whole
    // file of the way beneath.
    vfs.szOsFile = static_cast<int>(sizeof(WholeReadsFile)) + beneath->szOsFile;
    vfs.mxPathname = beneath->mxPathname;
    vfs.zName = name.c_str();
    // The lambdas below capture nothing, so they can become plain function pointers; they find the
    // way beneath through pAppData instead.
    vfs.pAppData = beneath;
    vfs.xOpen = open_whole_reads;
    vfs.xDelete = [](sqlite3_vfs* v, const char* path, int sync) {
      return below(v)->xDelete(below(v), path, sync);
    };
    vfs.xAccess = [](sqlite3_vfs* v, const char* path, int flags, int* out) {
      return below(v)->xAccess(below(v), path, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs* v, const char* path, int size, char* out) {
      return below(v)->xFullPathname(below(v), path, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs* v, const char* path) {
      return below(v)->xDlOpen(below(v), path);
    };
    vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) {
      below(v)->xDlError(below(v), size, out);
    };
    vfs.xDlSym = [](sqlite3_vfs* v, void* library, const char* symbol) {
      return below(v)->xDlSym(below(v), library, symbol);
    };
    vfs.xDlClose = [](sqlite3_vfs* v, void* library) { below(v)->xDlClose(below(v), library); };
    vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) {
      return below(v)->xRandomness(below(v), size, out);
    };
    vfs.xSleep = [](sqlite3_vfs* v, int micros) { return below(v)->xSleep(below(v), micros); };
    vfs.xCurrentTime = [](sqlite3_vfs* v, double* now) {
      return below(v)->xCurrentTime(below(v), now);
    };
    vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
      return below(v)->xGetLastError(below(v), size, out);
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* now) {
      return below(v)->xCurrentTimeInt64(below(v), now);
    };
    vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* call, sqlite3_syscall_ptr to) {
      return below(v)->xSetSystemCall(below(v), call, to);
    };
    vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* call) {
      return below(v)->xGetSystemCall(below(v), call);
    };
    vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* call) {
      return below(v)->xNextSystemCall(below(v), call);
    };
    // A build without loadable extensions has none of these calls beneath.
    if (!beneath->xDlOpen) {
      vfs.xDlOpen = nullptr;
      vfs.xDlError = nullptr;
      vfs.xDlSym = nullptr;
      vfs.xDlClose = nullptr;
    }
  }

  std::string name;
  sqlite3_vfs vfs{};
};

}  // namespace

const char* whole_reads_vfs() {
  static std::mutex registering;
  static std::map<sqlite3_vfs*, std::unique_ptr<WholeReadsVfs>> layers;
  const std::lock_guard lock(registering);
  sqlite3_vfs* beneath = sqlite3_vfs_find(nullptr);
  // Keyed by the default's address: if a test installs another default, it gets a fresh layer, and
  // the earlier one stays registered.
  auto& layer = layers[beneath];
  if (!layer) {
    layer = std::make_unique<WholeReadsVfs>(beneath);
    // Not made the default: a later call must still find the way beneath, not this layer, and must
    // not wrap it a second time.
    sqlite3_vfs_register(&layer->vfs, /*makeDflt=*/0);
  }
  // The map is never emptied, so this pointer stays valid for the life of the process.
  return layer->name.c_str();
}

}  // namespace kestrova::db
