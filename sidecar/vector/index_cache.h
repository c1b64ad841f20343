#pragma once
// The in-memory copies of the index files, one per folder, so that a search
// does not read every vector from disk. A store or delete drops its folder's
// copy; the next search loads it again.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sidecar/vector/vector_index.h"

namespace kestrova::sidecar {

class IndexCache {
 public:
  using Loader = std::function<std::shared_ptr<const VectorIndex>()>;

  // The copy kept for `key`, else the one `load` makes, which is kept unless
  // `key` was dropped while it loaded (it may hold what was dropped). Loads
  // run outside the lock. Thread-safe.
  std::shared_ptr<const VectorIndex> get(const std::string& key, const Loader& load);

  // Drops the copy of `key`. Thread-safe.
  void drop(const std::string& key);

 private:
  struct Entry {
    uint64_t generation = 0;
    std::shared_ptr<const VectorIndex> index;
  };

  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kestrova::sidecar
