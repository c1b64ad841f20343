/*
 * Runs work in a forked child whose address space is capped at what it already maps plus an
 * allowance, and learns the result only from the child's exit status, which the parent waits for.
 */
#include "support/bounded_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrova::testing {

namespace {

// The bytes this process has mapped, from the kernel's count of its pages.
size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) throw std::runtime_error("cannot read /proc/self/statm");
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

bool runs_within_memory(size_t extra_bytes, const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    const rlim_t most = mapped_bytes() + extra_bytes;
    const rlimit bound{most, most};
    bool done = false;
    try {
      // A failed setrlimit counts as failure and skips work; any exception, such as bad_alloc at
      // the cap, is caught so it cannot unwind into the test runner copied into the child.
      done = setrlimit(RLIMIT_AS, &bound) == 0 && work();
    } catch (...) {
      done = false;
    }
    _exit(done ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for the child");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kestrova::testing
