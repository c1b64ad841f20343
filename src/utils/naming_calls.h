#pragma once
// The calls that give a file its name. Drives differ from the system disk in
// exactly these: some have no links and no renames that refuse to replace,
// some fold case, drop a trailing dot or refuse a character. Every placing of
// a file goes through this table, so that a test can put a drive's rules in
// place of the system's.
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
};

// The table in use: the system's own unless a test has put another in place.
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
