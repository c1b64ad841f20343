/*
 * Routes the storage engine's file calls through a shim whose read, write, truncation and sync
 * pass to the real file or fail, depending on one process-wide atomic state. FailingDrive installs
 * the shim for its lifetime. `fail` switches the state to failing or short reads, and `answer`
 * switches it back. The destructor answers first, so the shared state is left answering. Mapped
 * reads are turned off so that reads reach `read_on_drive`.
 */
#include "support/failing_drive.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kestrova::testing {
namespace {

enum class DriveState { kAnswering, kFailingReads, kShortReads };

// Shared by every FailingDrive and every open file. It is atomic because the test thread sets it
// while the engine's calls read it.
std::atomic<DriveState> drive_state{DriveState::kAnswering};

bool drive_failing() { return drive_state != DriveState::kAnswering; }

int read_on_drive(sqlite3_file* real, void* data, int amount, sqlite3_int64 offset) {
  switch (drive_state.load()) {
    case DriveState::kAnswering:
      break;
    case DriveState::kFailingReads:
      return SQLITE_IOERR_READ;
    case DriveState::kShortReads:
      // As the engine's own VFS answers a drive that gave nothing back.
      std::memset(data, 0, static_cast<size_t>(amount));
      return SQLITE_IOERR_SHORT_READ;
  }
  return real->pMethods->xRead(real, data, amount, offset);
}

int write_on_drive(sqlite3_file* real, const void* data, int amount, sqlite3_int64 offset) {
  // Writes, truncations and syncs fail the same way in either failing state; only reads tell
  // kFailingReads from kShortReads.
  if (drive_failing()) return SQLITE_IOERR_WRITE;
  return real->pMethods->xWrite(real, data, amount, offset);
}

int truncate_on_drive(sqlite3_file* real, sqlite3_int64 size) {
  if (drive_failing()) return SQLITE_IOERR_TRUNCATE;
  return real->pMethods->xTruncate(real, size);
}

int sync_on_drive(sqlite3_file* real, int flags) {
  if (drive_failing()) return SQLITE_IOERR_FSYNC;
  return real->pMethods->xSync(real, flags);
}

// `last_error` reports EIO only while failing, so the system error the engine sees matches the
// call that failed.
const ShimCalls kDrive = {
    .read = read_on_drive,
    .write = write_on_drive,
    .truncate = truncate_on_drive,
    .sync = sync_on_drive,
    .last_error = [] { return drive_failing() ? EIO : 0; },
    .mapped_reads = false,
};

}  // namespace

FailingDrive::FailingDrive() : shim_(kDrive) {}

FailingDrive::~FailingDrive() { answer(); }

void FailingDrive::fail(Reads reads) {
  drive_state = reads == Reads::kFail ? DriveState::kFailingReads : DriveState::kShortReads;
}

void FailingDrive::answer() { drive_state = DriveState::kAnswering; }

}  // namespace kestrova::testing
