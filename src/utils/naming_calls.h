#pragma once
// The calls that give a file its name, and those around a file being placed.
// Drives differ from the system disk in exactly these: some have no links and
// no renames that refuse to replace, some fold case, drop a trailing dot,
// refuse a character or keep a name only in another form; a FUSE drive may
// give inode numbers per path, turn the unlink of an open file into a hidden
// name, refuse to set a mode, or refuse to read a file still open for
// writing. Every placing of a file goes through this table, so that a test
// can put a drive's rules in place of the system's.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace kestrova {

struct NamingCalls {
  // renameat2(RENAME_NOREPLACE) from and to paths; 0, or -1 with errno set.
  std::function<int(const char* from, const char* to)> rename_noreplace;
  // rename(2), replacing an entry at `to`.
  std::function<int(const char* from, const char* to)> rename;
  // link(2).
  std::function<int(const char* from, const char* to)> link;
  // openat(2) below the open folder `folder` (an exclusive create when
  // `flags` hold O_CREAT | O_EXCL): no link is followed on the way, and
  // `relative` may not climb out; the descriptor, or -1 with errno set.
  std::function<int(int folder, const char* relative, int flags, mode_t mode)> open_below;
  // lstat(2).
  std::function<int(const char* path, struct stat* st)> lstat;
  // unlink(2).
  std::function<int(const char* path)> unlink;
  // fchmod(2).
  std::function<int(int fd, mode_t mode)> fchmod;
  // Opens a regular file for reading (see `open_regular_file_or_errno`): the
  // descriptor, or -1 with errno set.
  std::function<int(const char* path)> open_for_reading;
};

// The table in use: the system's own unless a test has put another in place.
// Gives the open file `fd` the permission bits `mode` through the table in
// use. A drive that keeps no modes of its own (GNOME's SMB mounts answer
// EOPNOTSUPP, others EPERM or ENOSYS) gives every file the mode it gives all:
// that is no failure. Throws IoError for any other refusal.
void set_mode_where_kept(int fd, mode_t mode);

const NamingCalls& naming_calls();
// The system's own table.
const NamingCalls& system_naming_calls();

// Puts `calls` in place while it lives; the one before comes back after. Only
// tests use it, while no other thread places files.
class ScopedNamingCalls {
 public:
  explicit ScopedNamingCalls(NamingCalls calls);
  ~ScopedNamingCalls();
  ScopedNamingCalls(const ScopedNamingCalls&) = delete;
  ScopedNamingCalls& operator=(const ScopedNamingCalls&) = delete;

 private:
  const NamingCalls* before_;
  NamingCalls calls_;
};

}  // namespace kestrova
