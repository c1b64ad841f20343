#pragma once
// A VFS over the engine's default one that passes every call of its files
// through, but for the few that a test answers itself: the base of the
// drives that misbehave in tests (a full disk, a share that stops answering).
#include <sqlite3.h>

namespace kestrova::testing {

// What a test answers in the real VFS's place; each call gets the real file.
// Absent calls pass through.
struct ShimCalls {
  int (*read)(sqlite3_file* real, void* data, int amount, sqlite3_int64 offset) = nullptr;
  int (*write)(sqlite3_file* real, const void* data, int amount, sqlite3_int64 offset) = nullptr;
  int (*truncate)(sqlite3_file* real, sqlite3_int64 size) = nullptr;
  int (*sync)(sqlite3_file* real, int flags) = nullptr;
  int (*map_shared_index)(sqlite3_file* real, int page, int page_size, int extend,
                          void volatile** mapped) = nullptr;
  // The system's error behind the last failure, or 0 for the real VFS's.
  int (*last_error)() = nullptr;
  // Whether files opened meanwhile may be read through a memory mapping,
  // which no `read` above sees.
  bool mapped_reads = true;
};

// While it lives, the shim is the default VFS and answers `calls`, which
// must outlive it; afterwards the previous default returns and files opened
// through the shim pass every call through. One at a time.
class ScopedShimVfs {
 public:
  explicit ScopedShimVfs(const ShimCalls& calls);
  ~ScopedShimVfs();
  ScopedShimVfs(const ScopedShimVfs&) = delete;
  ScopedShimVfs& operator=(const ScopedShimVfs&) = delete;
};

}  // namespace kestrova::testing
