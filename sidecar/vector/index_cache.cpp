/*
 * Caches one loaded index per key under a mutex; drop bumps the key's generation, so a load begun
 * before a drop still goes to its caller but is not kept.
 */
#include "sidecar/vector/index_cache.h"

namespace kestrova::sidecar {

std::shared_ptr<const VectorIndex> IndexCache::get(const std::string& key, const Loader& load) {
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    const Entry& entry = entries_[key];
    if (entry.index) return entry.index;
    generation = entry.generation;
  }
  auto index = load();
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  if (entry.generation == generation && !entry.index) entry.index = index;
  return index;
}

void IndexCache::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  ++entry.generation;
  entry.index.reset();
}

}  // namespace kestrova::sidecar
