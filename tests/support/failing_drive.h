#pragma once
// A drive that stops answering for a while, as a network share does during
// an outage, under the storage engine: while a FailingDrive lives it is the
// engine's default way to files, and databases opened meanwhile are read
// without memory mapping, so every read reaches it. It answers in full until
// `fail`; then every write, sync and truncation fails with the engine's I/O
// error (the system's EIO) and every read as `Reads` says, until `answer`.
#include "support/shim_vfs.h"

namespace kestrova::testing {

class FailingDrive {
 public:
  enum class Reads {
    kFail,   // EIO: the engine's "disk I/O error"
    kShort,  // fewer bytes than asked, which the engine takes as zeros
  };

  FailingDrive();
  ~FailingDrive();
  FailingDrive(const FailingDrive&) = delete;
  FailingDrive& operator=(const FailingDrive&) = delete;

  void fail(Reads reads);
  void answer();

 private:
  ScopedShimVfs shim_;
};

}  // namespace kestrova::testing
