#pragma once
// Whole-tree file work of backups and their checks: every file is read once,
// hashed as it passes and, for a copy, written on from the same buffer. A few
// files are worked on at once, each worker with its own buffer. Failures
// throw IoError.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "utils/hashed_copy.h"

namespace kestrova::services {

class HashingPass {
 public:
  HashingPass();

  // SHA-256 and length of what is left to read from `in`.
  CopiedFile hash(int in);
  // The same, writing every byte read to `out` as well.
  CopiedFile copy(int in, int out);
  // `hash` of the file at `path`, symbolic links followed; a folder fails.
  CopiedFile hash_file(const std::filesystem::path& path);

 private:
  CopiedFile pass(int in, int out);

  std::unique_ptr<char[]> buffer_;
};

// Runs `work(pass, i)` for every i below `count` on up to four threads, each
// with a pass of its own, and returns when all have ended. The first
// exception stops the handing out of further items and is rethrown.
void for_each_in_parallel(std::size_t count,
                          const std::function<void(HashingPass&, std::size_t)>& work);

}  // namespace kestrova::services
