/*
 * Holds every passage's vector in one flat float array, with a record per passage giving its row
 * id, interned archive and model ids and its slice of that array. add appends; nearest scores each
 * passage of the requested model, allowed archives and matching dimension count by dot product
 * with the query, which equals cosine similarity when both are unit length, and keeps the best
 * `limit` in a bounded heap.
 */
#include "sidecar/vector/vector_index.h"

#include <algorithm>
#include <queue>

namespace kestrova::sidecar {

namespace {

// Eight running sums let the compiler keep several multiplications in flight.
float dot(const float* a, const float* b, size_t n) {
  float sums[8] = {};
  size_t i = 0;
  // For n = 20, two rounds cover 16 values and the tail loop adds the last 4; summing lanes
  // separately can round slightly differently from one plain loop.
  for (; i + 8 <= n; i += 8)
    for (size_t lane = 0; lane < 8; ++lane) sums[lane] += a[i + lane] * b[i + lane];
  float total = 0;
  for (; i < n; ++i) total += a[i] * b[i];
  for (float sum : sums) total += sum;
  return total;
}

// Orders the heap so that its top is the worst of the kept passages: the
// lowest score, and among equal scores the one added last.
struct WorseFirst {
  bool operator()(const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) const {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  }
};

}  // namespace

int32_t VectorIndex::intern(std::unordered_map<std::string, int32_t>& ids, std::string_view name) {
  // emplace leaves an existing entry alone, so a known name keeps its id while a new one gets the
  // map's size before insertion: ids run 0, 1, 2 in order of first appearance.
  const auto [found, inserted] = ids.emplace(std::string(name), static_cast<int32_t>(ids.size()));
  return found->second;
}

void VectorIndex::add(int64_t row_id, std::string_view archive_id, std::string_view model,
                      std::span<const float> vector) {
  chunks_.push_back({row_id, intern(archive_ids_, archive_id), intern(model_ids_, model),
                     values_.size(), vector.size()});
  values_.insert(values_.end(), vector.begin(), vector.end());
}

std::vector<bool> VectorIndex::archive_filter(
    const std::optional<std::vector<std::string>>& ids) const {
  // No filter allows every archive; with one, only listed ids the index knows are allowed, unknown
  // ones are ignored and an empty list allows none.
  std::vector<bool> allowed(archive_ids_.size(), !ids);
  if (!ids) return allowed;
  for (const auto& id : *ids) {
    const auto found = archive_ids_.find(id);
    if (found != archive_ids_.end()) allowed[found->second] = true;
  }
  return allowed;
}

std::vector<ScoredChunk> VectorIndex::nearest(
    std::span<const float> query, std::string_view model,
    const std::optional<std::vector<std::string>>& archive_ids, size_t limit) const {
  const auto model_id = model_ids_.find(std::string(model));
  if (limit == 0 || model_id == model_ids_.end()) return {};
  const std::vector<bool> allowed = archive_filter(archive_ids);
  std::priority_queue<std::pair<float, size_t>, std::vector<std::pair<float, size_t>>, WorseFirst>
      kept;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const Chunk& chunk = chunks_[i];
    // A passage of another dimension count is skipped rather than read past its slice.
    if (chunk.model != model_id->second || !allowed[chunk.archive] ||
        chunk.dimensions != query.size())
      continue;
    const float score = dot(values_.data() + chunk.offset, query.data(), query.size());
    if (kept.size() < limit) {
      kept.emplace(score, i);
    } else if (WorseFirst{}({score, i}, kept.top())) {
      kept.pop();
      kept.emplace(score, i);
    }
  }
  std::vector<ScoredChunk> best(kept.size());
  // Popping yields the worst first, so filling from the back leaves the result best first.
  for (size_t at = best.size(); at-- > 0; kept.pop())
    best[at] = {chunks_[kept.top().second].row_id, kept.top().first};
  return best;
}

}  // namespace kestrova::sidecar
