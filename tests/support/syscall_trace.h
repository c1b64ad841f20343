#pragma once
// A program's file-system calls as strace records them, for tests that prove
// what reaches the disk, and in which order, without a power cut.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::testing {

struct TracedCall {
  pid_t thread = 0;
  std::string name;                // "fsync", "fdatasync", "rename", "renameat2", "unlink", ...
  std::vector<std::string> paths;  // the flushed file; the renamed one, then its new name; or
                                   // the removed one
};

// The launcher (for ServeProcess) that records the flushes, renames and
// removals of the program and all its threads into `log`.
std::vector<std::string> flush_and_rename_tracer(const std::filesystem::path& log);

// The calls of such a log that succeeded, in the order they ended. Throws
// std::runtime_error when the log cannot be read.
std::vector<TracedCall> read_traced_calls(const std::filesystem::path& log);

}  // namespace kestrova::testing
