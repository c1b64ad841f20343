/*
 * Keeps the system's table of naming calls and a pointer to the table in use. `ScopedNamingCalls`
 * points it at its own copy and restores the previous pointer on destruction, so nested scopes
 * must end in reverse order. `set_mode_where_kept` goes through whichever table is in use.
 */
#include "utils/naming_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "utils/errors.h"
#include "utils/regular_file.h"

namespace kestrova {
namespace {

int open_below_on_system(int folder, const char* relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  // openat2 refuses a nonzero mode without O_CREAT, so the mode is passed only for a create.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // RESOLVE_BENEATH refuses ".." or an absolute path leaving `folder`; RESOLVE_NO_SYMLINKS refuses
  // a link in any component, not only the last.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, folder, relative, &how, sizeof how);
  // Kernels before 5.6 lack the call; some container filters refuse it.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return ::openat(folder, relative, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

const NamingCalls kSystem{
    [](const char* from, const char* to) {
      return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* from, const char* to) { return ::link(from, to); },
    open_below_on_system,
    [](const char* path, struct stat* st) { return ::lstat(path, st); },
    [](const char* path) { return ::unlink(path); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](const char* path) { return open_regular_file_or_errno(path); },
};

// A plain pointer with no lock; it is swapped only by `ScopedNamingCalls`.
const NamingCalls* in_use = &kSystem;

}  // namespace

const NamingCalls& naming_calls() { return *in_use; }

const NamingCalls& system_naming_calls() { return kSystem; }

ScopedNamingCalls::ScopedNamingCalls(NamingCalls calls)
    : before_(in_use), calls_(std::move(calls)) {
  in_use = &calls_;
}

ScopedNamingCalls::~ScopedNamingCalls() { in_use = before_; }

void set_mode_where_kept(int fd, mode_t mode) {
  if (naming_calls().fchmod(fd, mode) == 0) return;
  const int err = errno;
  // These errors mean the drive keeps no modes of its own, so the call returns quietly.
  if (err != EOPNOTSUPP && err != ENOTSUP && err != EPERM && err != ENOSYS)
    throw IoError::from_errno(err);
}

}  // namespace kestrova
