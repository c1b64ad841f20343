#pragma once
// The vectors of one index file held in memory, scanned whole for the
// passages nearest to a query.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::sidecar {

struct ScoredChunk {
  int64_t row_id;
  float score;  // cosine similarity
};

// Built once, then only read: one instance may serve concurrent searches.
class VectorIndex {
 public:
  // Adds a passage's unit-length vector under its file row, archive and model.
  void add(int64_t row_id, std::string_view archive_id, std::string_view model,
           std::span<const float> vector);

  // The `limit` passages of `model` whose vectors point closest to the
  // unit-length `query`, best first (ties in the order added). With
  // `archive_ids`, only passages of those archives count. Vectors of another
  // length than the query's are passed over.
  std::vector<ScoredChunk> nearest(std::span<const float> query, std::string_view model,
                                   const std::optional<std::vector<std::string>>& archive_ids,
                                   size_t limit) const;

  size_t size() const { return chunks_.size(); }

 private:
  struct Chunk {
    int64_t row_id;
    int32_t archive;
    int32_t model;
    size_t offset;  // into values_
    size_t dimensions;
  };

  static int32_t intern(std::unordered_map<std::string, int32_t>& ids, std::string_view name);
  std::vector<bool> archive_filter(const std::optional<std::vector<std::string>>& ids) const;

  std::vector<float> values_;
  std::vector<Chunk> chunks_;
  std::unordered_map<std::string, int32_t> archive_ids_;
  std::unordered_map<std::string, int32_t> model_ids_;
};

}  // namespace kestrova::sidecar
