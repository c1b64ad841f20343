#pragma once
// A full disk as the storage engine meets it, without a disk to fill: while a
// FullDiskVfs lives, databases opened through the engine's default way to
// files have none that may grow. A write past a file's end fails as the
// engine fails it on a full disk ("database or disk is full"), and so does the
// mapping of a new page of a log's shared index (a disk I/O error, the
// system's error being ENOSPC). Writes within a file and every read succeed.
#include "support/shim_vfs.h"

namespace kestrova::testing {

// Becomes the default; connections opened meanwhile use it. When it goes, the
// disk has room again and the previous default returns.
class FullDiskVfs {
 public:
  FullDiskVfs();

 private:
  ScopedShimVfs shim_;
};

}  // namespace kestrova::testing
