/*
 * Tests find_rag_hits, the full-text retrieval of document excerpts, on a library with archives
 * "a" and "b". `add` files a document, stores its text in ocr_text and rebuilds its full-text
 * index entry. `hits` searches for the words as one quoted phrase, with an optional limit and
 * archive filter. The tests check the excerpt length in characters, one hit per archive link,
 * which documents are eligible, and the ranking order and limit.
 */
#include "db/queries/retrieval_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/fts_queries.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::DocumentOptions;
using testing::TestLibrary;

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

class Retrieval : public ::testing::Test {
 protected:
  Retrieval() {
    library.add_archive("a");
    library.add_archive("b");
  }

  // A document of `archive_id` whose extracted text is `text`, indexed.
  void add(const std::string& archive_id, const std::string& id, const std::string& text,
           const DocumentOptions& options = {}) {
    library.add_document(archive_id, id, options);
    // The text is stored as well as indexed: a document with NULL ocr_text is not found even when
    // indexed.
    execute(library.db(), "UPDATE documents SET ocr_text = ?2 WHERE id = ?1", id, text);
    rebuild_document_fts(library.db(), id, text);
  }

  std::vector<RagHit> hits(const std::string& words, int64_t limit = 10,
                           const std::optional<std::string>& archive_id = std::nullopt) {
    // The double quotes make the words one phrase, so they are matched as text rather than read as
    // query syntax.
    return find_rag_hits(library.db(), "\"" + words + "\"", limit, archive_id);
  }

  std::vector<std::string> hit_ids(const std::string& words) {
    std::vector<std::string> ids;
    for (const auto& h : hits(words)) ids.push_back(h.document_id + "@" + h.archive_id);
    return ids;
  }

  TestLibrary library;
};

TEST_F(Retrieval, ExcerptIsTheFirst1500CharactersWhateverTheirWidth) {
  // Each text is "needleN " (8 characters) and then `count` copies of one character.
  struct Case {
    std::string name;
    std::string unit;
    int count;
    int want_count;  // copies kept in the excerpt
  };
  // Each case keeps "needleN " (8 characters) plus 1492 copies, which is 1500 characters, whatever
  // bytes each copy takes. Shorter text is kept whole.
  const Case cases[] = {
      {"ASCII", "x", 3000, 1492},        {"two bytes", "é", 2000, 1492},
      {"three bytes", "中", 2000, 1492}, {"four bytes", "😀", 2000, 1492},
      {"exactly 1500", "é", 1492, 1492}, {"one more", "é", 1493, 1492},
      {"shorter", "é", 10, 10},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A word unique to each case makes each search find only that case's document.
    const std::string word = "needle" + std::to_string(++n);
    add("a", "doc" + std::to_string(n), word + " " + repeat(c.unit, c.count));
    const auto found = hits(word);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].excerpt, word + " " + repeat(c.unit, c.want_count));
    // Byte size as a check: for the emoji case, 8 + 1492 × 4 = 5976 bytes, so no character is cut
    // in half.
    EXPECT_EQ(found[0].excerpt.size(), 8 + c.want_count * c.unit.size());
  }
}

TEST_F(Retrieval, DocumentInTwoArchivesGivesOneHitPerLink) {
  add("a", "shared", "lease agreement for the flat");
  // The same document is linked into a second archive.
  library.link("b", "shared");
  const auto both = hits("lease");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].archive_id, both[1].archive_id);
  for (const auto& h : both) {
    EXPECT_EQ(h.document_id, "shared");
    EXPECT_EQ(h.filename, "shared.pdf");
    // The library names each archive by its id, so archive_name equals archive_id.
    EXPECT_EQ(h.archive_name, h.archive_id);
    EXPECT_EQ(h.excerpt, both[0].excerpt);
    EXPECT_EQ(h.score, both[0].score);
  }
  const auto only_b = hits("lease", 10, "b");
  ASSERT_EQ(only_b.size(), 1u);
  EXPECT_EQ(only_b[0].archive_id, "b");
  EXPECT_TRUE(hits("lease", 10, "nope").empty());
}

// Old versions, trashed documents, documents without text and unfiled documents are never found. A
// document in a trashed archive still is, unlike the reminder lists.
TEST_F(Retrieval, OnlyCurrentFiledDocumentsWithTextAreFound) {
  add("a", "old", "passport renewal form");
  add("a", "new", "passport renewal form, signed", {.previous_version_id = "old", .version = 2});
  add("a", "trashed", "passport copy", {.trashed_at = "2024-01-01T00:00:00+00:00"});
  add("a", "no-text", "passport scan");
  execute(library.db(), "UPDATE documents SET ocr_text = NULL WHERE id = 'no-text'");
  add("a", "unfiled", "passport in the inbox");
  execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'unfiled'");
  library.add_archive("gone", "2024-01-01T00:00:00+00:00");
  add("gone", "in-trashed-archive", "passport of a closed case");

  auto ids = hit_ids("passport");
  // The hits come in score order, so they are sorted before comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"in-trashed-archive@gone", "new@a"}));
}

TEST_F(Retrieval, BestRankComesFirstAndScoresAreNotNegative) {
  add("a", "weak", "invoice " + repeat("filler words about nothing ", 60));
  // The most repetitions in the shortest text give "strong" the best rank, and the long filler
  // gives "weak" the worst.
  add("a", "strong", "invoice invoice invoice");
  add("b", "middle", "invoice " + repeat("filler ", 10));
  const auto found = hits("invoice");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].document_id, "strong");
  EXPECT_EQ(found[2].document_id, "weak");
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_GT(found[i].score, 0);
    if (i > 0) {
      EXPECT_GE(found[i - 1].score, found[i].score);
    }
  }
  // The limit caps the hit count.
  EXPECT_EQ(hits("invoice", 2).size(), 2u);
}

}  // namespace
}  // namespace kestrova::db
