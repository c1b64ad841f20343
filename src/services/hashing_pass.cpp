#include "services/hashing_pass.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/fd.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"

namespace kestrova::services {

namespace {

// Small enough to stay in the processor's cache between the read, the hash
// and the write: measured twice as fast as 1 MiB when copying a library.
constexpr std::size_t kBufferBytes = std::size_t{128} << 10;
// The hash is the bottleneck of a check, the page cache of a copy; past four
// workers neither gains much on a desktop.
constexpr unsigned kMaxWorkers = 4;
constexpr int kNoOutput = -1;

unsigned worker_count(std::size_t items) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({items, kMaxWorkers, cores}));
}

}  // namespace

HashingPass::HashingPass() : buffer_(std::make_unique<char[]>(kBufferBytes)) {}

CopiedFile HashingPass::hash(int in) { return pass(in, kNoOutput); }

CopiedFile HashingPass::copy(int in, int out) { return pass(in, out); }

CopiedFile HashingPass::hash_file(const std::filesystem::path& path) {
  UniqueFd in(open_regular_file(path));
  return hash(in.get());
}

CopiedFile HashingPass::pass(int in, int out) {
  // Advice only: a file system that ignores it reads the same bytes.
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256 digest;
  CopiedFile result;
  while (const std::size_t n = read_some(in, buffer_.get(), kBufferBytes)) {
    digest.update(buffer_.get(), n);
    if (out != kNoOutput) write_all(out, buffer_.get(), n);
    result.size_bytes += static_cast<int64_t>(n);
  }
  result.sha256 = digest.hex();
  return result;
}

void for_each_in_parallel(std::size_t count,
                          const std::function<void(HashingPass&, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_mutex;
  const auto run_worker = [&] {
    try {
      HashingPass pass;
      for (std::size_t i = next++; i < count && !failed; i = next++) work(pass, i);
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!first_failure) first_failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::jthread> workers;
  for (unsigned w = 1; w < worker_count(count); ++w) workers.emplace_back(run_worker);
  run_worker();
  workers.clear();  // joins
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace kestrova::services
