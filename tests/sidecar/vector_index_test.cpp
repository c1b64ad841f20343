/*
 * Tests the in-memory VectorIndex search and the IndexCache that shares loaded indexes by path.
 * nearest is checked on a fixed sample for model and archive filtering, limits and the order of
 * tied scores. The cache tests count loader calls: a repeated get returns the same shared pointer,
 * drop forces a reload, and a drop that lands during a load keeps that load out of the cache.
 */
#include "sidecar/vector/vector_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/vector/index_cache.h"

namespace kestrova::sidecar {
namespace {

using Filter = std::optional<std::vector<std::string>>;

// Rows 1 to 5: unit vectors in a plane at falling similarity to (1, 0),
// spread over two archives; row 6 of another model; row 7 of another length.
VectorIndex sample_index() {
  VectorIndex index;
  index.add(1, "a1", "bge-m3", std::vector<float>{0.6f, 0.8f});
  index.add(2, "a2", "bge-m3", std::vector<float>{1.0f, 0.0f});
  index.add(3, "a1", "bge-m3", std::vector<float>{0.8f, 0.6f});
  index.add(4, "a2", "bge-m3", std::vector<float>{0.0f, 1.0f});
  index.add(5, "a1", "bge-m3", std::vector<float>{0.8f, 0.6f});
  index.add(6, "a1", "other", std::vector<float>{1.0f, 0.0f});
  // Row 7 shares model and archive with rows 1, 3 and 5 but has three dimensions. It appears in no
  // expected result, so a vector of another length is left out rather than scored.
  index.add(7, "a1", "bge-m3", std::vector<float>{1.0f, 0.0f, 0.0f});
  return index;
}

std::vector<int64_t> rows(const std::vector<ScoredChunk>& found) {
  std::vector<int64_t> ids;
  for (const auto& chunk : found) ids.push_back(chunk.row_id);
  return ids;
}

TEST(VectorIndex, AnswersTheNearestPassagesBestFirst) {
  const VectorIndex index = sample_index();
  const std::vector<float> query{1.0f, 0.0f};
  struct Case {
    std::string_view name;
    std::string_view model;
    Filter archives;
    size_t limit;
    std::vector<int64_t> want;
  };
  // Against query (1, 0) each score is the first coordinate: row 2 scores 1.0, rows 3 and 5 score
  // 0.8, row 1 scores 0.6 and row 4 scores 0.0. That gives 2, 3, 5, 1, 4, with 3 before 5 because
  // it was added first. Limit 2 cuts the tie and keeps 3.
  const Case cases[] = {
      {"all, equal scores in the order added", "bge-m3", std::nullopt, 10, {2, 3, 5, 1, 4}},
      {"a tie at the limit keeps the first added", "bge-m3", std::nullopt, 2, {2, 3}},
      {"limit keeps the best", "bge-m3", std::nullopt, 3, {2, 3, 5}},
      {"limit 0", "bge-m3", std::nullopt, 0, {}},
      {"one archive", "bge-m3", Filter{{"a1"}}, 10, {3, 5, 1}},
      {"two archives", "bge-m3", Filter{{"a2", "a1"}}, 2, {2, 3}},
      {"unknown archive", "bge-m3", Filter{{"zz"}}, 10, {}},
      {"empty filter list lets nothing through",
       "bge-m3",
       Filter{std::vector<std::string>{}},
       10,
       {}},
      {"another model's vectors only", "other", std::nullopt, 10, {6}},
      {"unknown model", "nomic", std::nullopt, 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows(index.nearest(query, c.model, c.archives, c.limit)), c.want);
  }
  const auto best = index.nearest(query, "bge-m3", std::nullopt, 3);
  EXPECT_FLOAT_EQ(best[0].score, 1.0f);
  EXPECT_FLOAT_EQ(best[1].score, 0.8f);
}

TEST(IndexCache, KeepsALoadedIndexUntilDropped) {
  IndexCache cache;
  int loads = 0;
  const auto load = [&] {
    ++loads;
    return std::make_shared<const VectorIndex>();
  };
  // The second get for the same path must hand back this same pointer without calling load.
  const auto first = cache.get("/x", load);
  EXPECT_EQ(cache.get("/x", load), first);
  EXPECT_EQ(loads, 1);
  cache.get("/y", load);
  EXPECT_EQ(loads, 2);
  cache.drop("/x");
  EXPECT_NE(cache.get("/x", load), first);
  EXPECT_EQ(loads, 3);
}

TEST(IndexCache, DoesNotKeepALoadThatADropOvertook) {
  IndexCache cache;
  int loads = 0;
  // The drop lands while the first load runs, as a store finishing meanwhile would.
  const auto stale = cache.get("/x", [&] {
    ++loads;
    cache.drop("/x");
    return std::make_shared<const VectorIndex>();
  });
  const auto fresh = cache.get("/x", [&] {
    ++loads;
    return std::make_shared<const VectorIndex>();
  });
  EXPECT_NE(fresh, stale);
  EXPECT_EQ(loads, 2);
}

}  // namespace
}  // namespace kestrova::sidecar
