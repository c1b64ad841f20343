/*
 * Checks how chunk_text splits text into passages and which page each passage gets. Offsets mark
 * where each page starts, counted in UTF-16 units. The cases expect pages numbered from 1 in
 * offset order, page 0 when there are no offsets, white space trimmed and blank passages dropped.
 * Long text is expected to break into pieces of at most 1000 units, preferring a paragraph break
 * to a sentence end and a sentence end to a space, and never cutting a surrogate pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sidecar/vector/text_chunks.h"

namespace kestrova::sidecar {
namespace {

// Holds only a chunk's text and page: the defaulted == lets EXPECT_EQ compare whole vectors of
// them, and the << below prints each as {"text", page} when a case fails.
struct Passage {
  std::string text;
  int64_t page;
  bool operator==(const Passage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Passage& p) {
  return out << "{\"" << p.text << "\", " << p.page << '}';
}

// Runs chunk_text and keeps only the text and page of each chunk, in the order returned.
std::vector<Passage> passages(std::string_view text, const std::vector<int64_t>& offsets) {
  std::vector<Passage> found;
  for (const auto& chunk : chunk_text(text, offsets)) found.push_back({chunk.text, chunk.page});
  return found;
}

TEST(ChunkText, GivesEachPassageThePageItStandsOn) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<int64_t> offsets;
    std::vector<Passage> want;
  };
  // In the second case "Page one.\n\n" is 11 units, so offset 11 starts page two. In the emoji
  // case 2 + 11 = 13 units, where a byte count would give 15. Offset 6 in "cover page one" leaves
  // units 0 to 5 on page 1 as well. In "one   three" page 2 covers only three spaces, so it yields
  // nothing and "three" keeps page 3.
  const Case cases[] = {
      {"no offsets: no page", "  Whole text.\n", {}, {{"Whole text.", 0}}},
      {"one passage per page",
       "Page one.\n\nPage two.\n",
       {0, 11},
       {{"Page one.", 1}, {"Page two.", 2}}},
      // "😀" is two UTF-16 units and four bytes: only units put the cut here.
      {"offsets count UTF-16 units",
       "😀 first pagesecond page",
       {0, 13},
       {{"😀 first page", 1}, {"second page", 2}}},
      {"ideographs are one unit each",
       "第一页内容第二页",
       {0, 5},
       {{"第一页内容", 1}, {"第二页", 2}}},
      {"text before the first offset belongs to page 1",
       "cover page one",
       {6},
       {{"cover page one", 1}}},
      {"a blank page gives no passage", "one   three", {0, 3, 6}, {{"one", 1}, {"three", 3}}},
      {"offsets past the end read as the end", "only", {0, 2, 99}, {{"on", 1}, {"ly", 2}}},
      {"only white space", " \n\t ", {}, {}},
      {"empty", "", {0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(passages(c.text, c.offsets), c.want);
  }
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ChunkText, CutsLongTextAtTheBestBreakWithinTheLimit) {
  // 19 × 5 units of "word " plus "end. " make 100, so ten sentences fill exactly 1000 units.
  const std::string sentence = repeated("word ", 19) + "end. ";  // 100 units
  const std::string paragraph_a = repeated("a", 600);
  const std::string paragraph_b = repeated("b", 600);
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<size_t> want_lengths;  // in UTF-16 units, all ASCII here
  };
  // Traced with a 1000-unit limit: 600 a's, the break and 600 b's make 1202 units, cut at the
  // paragraph. 560 x's come before six sentences of 600 units, whose trailing space is trimmed to
  // 599. 24 sentences are 2400 units, cut after every tenth sentence and trimmed to 999, leaving
  // 400 trimmed to 399. 2500 unbroken units are cut every 1000.
  const Case cases[] = {
      {"paragraph break", paragraph_a + "\n\n" + paragraph_b, {600, 600}},
      {"paragraph break beats a later sentence end",
       repeated("x", 560) + "\n\n" + repeated(sentence, 6),
       {560, 599}},
      {"sentence end beats a later space", repeated(sentence, 24), {999, 999, 399}},
      {"no break at all: cut at the limit", repeated("z", 2500), {1000, 1000, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> lengths;
    for (const auto& chunk : chunk_text(c.text, {})) lengths.push_back(chunk.text.size());
    EXPECT_EQ(lengths, c.want_lengths);
  }
}

// After 999 ASCII units each emoji takes two units, so a cut at exactly 1000 would fall inside the
// first surrogate pair; the test expects the first piece to stop at 999 and all ten emoji to move
// whole into the second.
TEST(ChunkText, NeverSplitsACharacterOutsideTheBasicPlane) {
  const std::string text = repeated("a", 999) + repeated("😀", 10);
  const auto chunks = chunk_text(text, {});
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].text, repeated("a", 999));
  EXPECT_EQ(chunks[1].text, repeated("😀", 10));
}

}  // namespace
}  // namespace kestrova::sidecar
