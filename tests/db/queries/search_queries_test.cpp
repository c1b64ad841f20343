/*
 * Covers keyword search over the document and archive full-text tables, and lookup of hits by
 * document id. The helpers build a TestLibrary and set document or archive columns with raw SQL
 * assignments. They rebuild a document's full-text row from given text, then run build_fts_query
 * followed by find_keyword_hits. The checks cover which match sources a hit names and in what
 * order, and how snippets are cut and marked. They also cover which documents count as findable
 * (linked, not trashed, newest live version), score ordering and the per-kind limit.
 * count_keyword_hits must agree with the unlimited list, and find_hits_by_ids must fill in the
 * right fields.
 */
#include "db/queries/search_queries.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries/fts_queries.h"
#include "db/queries/fts_query_builder.h"
#include "support/scoped_env.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::DocumentOptions;
using testing::ScopedEnv;
using testing::TestLibrary;
using Sources = std::vector<std::string>;

// These are the markers the snippet puts around a matched word. marked() wraps a word in them to
// build expected snippets.
constexpr std::string_view kMarkStart = "\uE000";
constexpr std::string_view kMarkEnd = "\uE001";

std::string marked(std::string_view word) {
  return std::string(kMarkStart) + std::string(word) + std::string(kMarkEnd);
}

// "archive <id>" or "document <id> in <archive id>": what a hit points at.
std::string describe(const SearchHit& hit) {
  if (hit.type == "archive") return "archive " + hit.archive_id;
  return hit.type + " " + hit.document_id.value_or("<none>") + " in " + hit.archive_id;
}

std::vector<std::string> describe_all(const std::vector<SearchHit>& hits) {
  std::vector<std::string> described;
  for (const auto& hit : hits) described.push_back(describe(hit));
  return described;
}

// A document of `archive_id` whose full-text row holds `ocr_text`.
void add_indexed(TestLibrary& library, const std::string& archive_id, const std::string& id,
                 const std::string& ocr_text, const DocumentOptions& options = {}) {
  library.add_document(archive_id, id, options);
  rebuild_document_fts(library.db(), id, ocr_text);
}

// Sets `assignments` on the document, then rebuilds its row with `ocr_text`.
void update_and_index(TestLibrary& library, const std::string& id, std::string_view assignments,
                      const std::string& ocr_text) {
  // The assignments are spliced into the SQL text, not bound, so one case can set several columns;
  // only the id is a parameter. The rebuild comes after the update so the full-text row reflects
  // the new column values.
  execute(library.db(), "UPDATE documents SET " + std::string(assignments) + " WHERE id = ?1", id);
  rebuild_document_fts(library.db(), id, ocr_text);
}

// The archives_fts triggers follow the change.
void update_archive(TestLibrary& library, const std::string& id, std::string_view assignments) {
  // The assignments are spliced in the same way, and no rebuild is called.
  execute(library.db(), "UPDATE archives SET " + std::string(assignments) + " WHERE id = ?1", id);
}

// A text that yields no query is recorded as a failure. The empty string is then searched, so the
// test goes on and fails on its own checks.
std::vector<SearchHit> search(TestLibrary& library, std::string_view text, int64_t limit = 50) {
  const auto query = build_fts_query(text);
  if (!query) ADD_FAILURE() << "no query for " << text;
  return find_keyword_hits(library.db(), query.value_or(""), limit);
}

// Each case uses a new library holding archive a1 and document d1, then puts "zephyr" only in the
// group under test. Sources always come out as filename, field, tag, ocr, whatever the columns
// set. In "one word per group" alpha matches only the tag and beta only the text, yet d1 is found
// and both groups are named.
TEST(KeywordSearch, DocumentSourcesNameEveryGroupThatMatchedInFixedOrder) {
  struct Case {
    std::string_view name;
    std::string_view assignments;
    std::string ocr_text;
    std::string_view query;
    Sources want;
  };
  // The helper always runs an UPDATE, so each case needs some assignment. "summary = NULL" serves
  // where only the text or the file name matters.
  const Case cases[] = {
      {"file name", "filename = 'zephyr notes.pdf'", "", "zephyr", {"filename"}},
      {"extracted text", "summary = NULL", "a zephyr passed", "zephyr", {"ocr"}},
      {"summary", "summary = 'about a zephyr'", "", "zephyr", {"field"}},
      {"document type", "document_type = 'zephyr'", "", "zephyr", {"field"}},
      {"extracted name",
       R"(extracted_fields = '{"names": [{"value": "Zephyr"}]}')",
       "",
       "zephyr",
       {"field"}},
      {"extracted e-mail",
       R"(extracted_fields = '{"emails": [{"value": "zephyr@mail.org"}]}')",
       "",
       "zephyr",
       {"field"}},
      {"tag", R"(auto_tags = '["zephyr"]')", "", "zephyr", {"tag"}},
      {"everywhere, in the fixed order",
       R"(filename = 'zephyr.pdf', summary = 'zephyr', auto_tags = '["zephyr"]')",
       "zephyr text",
       "zephyr",
       {"filename", "field", "tag", "ocr"}},
      {"one word per group",
       R"(auto_tags = '["alpha"]')",
       "beta text",
       "alpha beta",
       {"tag", "ocr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    library.add_archive("a1");
    library.add_document("a1", "d1");
    update_and_index(library, "d1", c.assignments, c.ocr_text);

    const auto hits = search(library, c.query);
    ASSERT_EQ(describe_all(hits), std::vector<std::string>{"document d1 in a1"});
    EXPECT_EQ(hits[0].match_sources, c.want);
  }
}

// For archives, the name and the fields both count as "field" and the tags count as "tag". The
// snippet is always the archive name. It carries markers only when the name itself matched, so a
// match in fields or tags alone gives the plain name.
TEST(KeywordSearch, ArchiveSourcesAndSnippetComeFromItsOwnColumns) {
  struct Case {
    std::string_view name;
    std::string_view assignments;
    Sources want_sources;
    std::string want_snippet;
  };
  const Case cases[] = {
      {"name", "name = 'Zephyr Holdings'", {"field"}, marked("Zephyr") + " Holdings"},
      {"fields", R"(name = 'Holder', fields = '{"city": "Zephyr"}')", {"field"}, "Holder"},
      {"tags only: the name without markers",
       R"(name = 'Holder', tags = '["zephyr"]')",
       {"tag"},
       "Holder"},
      {"name and tags",
       R"(name = 'Zephyr', tags = '["zephyr"]')",
       {"field", "tag"},
       marked("Zephyr")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    library.add_archive("a1");
    update_archive(library, "a1", c.assignments);

    const auto hits = search(library, "zephyr");
    ASSERT_EQ(describe_all(hits), std::vector<std::string>{"archive a1"});
    EXPECT_EQ(hits[0].match_sources, c.want_sources);
    EXPECT_EQ(hits[0].snippet, c.want_snippet);
    EXPECT_EQ(hits[0].archive_name, library.scalar("SELECT name FROM archives WHERE id = 'a1'"));
    // No assignment sets the type, so "person" is the type the test library gives a new archive.
    EXPECT_EQ(hits[0].archive_type, "person");
    EXPECT_EQ(hits[0].document_id, std::nullopt);
    EXPECT_GT(hits[0].score, 0);
  }
}

// a2 is trashed (the second argument to add_archive). d1 is still found through its link to a2, so
// each archive link gives its own hit. The descriptions are sorted because the two hits may come
// back in either order.
TEST(KeywordSearch, DocumentInTwoArchivesGivesOneHitPerLinkTrashedArchiveIncluded) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_archive("a2", "2024-01-01T00:00:00+00:00");
  add_indexed(library, "a1", "d1", "zephyr");
  library.link("a2", "d1");

  auto hits = search(library, "zephyr");
  std::vector<std::string> described = describe_all(hits);
  std::sort(described.begin(), described.end());
  EXPECT_EQ(described, (std::vector<std::string>{"document d1 in a1", "document d1 in a2"}));

  // A limit of 1 leaves one of the two rows for the same document.
  EXPECT_EQ(search(library, "zephyr", 1).size(), 1u) << "the limit counts rows, not documents";
}

// Each excluded document breaks one rule. "inbox" has no archive link, "trashed" is in the trash,
// and "old" has a newer version. In chain_old to chain_new the newest version is trashed. The
// trashed archive "gone" has a matching name but gives no hit. Keyword search and lookup by id
// must both leave exactly current and new.
TEST(KeywordSearch, OnlyCurrentDocumentsInLinkedArchivesAndLiveArchivesAreFound) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_archive("gone", "2024-01-01T00:00:00+00:00");
  update_archive(library, "gone", "name = 'zephyr archive'");
  add_indexed(library, "a1", "current", "zephyr");
  add_indexed(library, "a1", "inbox", "zephyr");
  // Removing the link leaves "inbox" as a document in no archive.
  execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'inbox'");
  add_indexed(library, "a1", "trashed", "zephyr", {.trashed_at = "2024-01-01T00:00:00+00:00"});
  add_indexed(library, "a1", "old", "zephyr");
  add_indexed(library, "a1", "new", "zephyr", {.previous_version_id = "old"});
  // Trashing the newest version hides the whole chain.
  add_indexed(library, "a1", "chain_old", "zephyr");
  add_indexed(library, "a1", "chain_new", "zephyr",
              {.trashed_at = "2024-01-01T00:00:00+00:00", .previous_version_id = "chain_old"});
  const std::vector<std::string> want = {"document current in a1", "document new in a1"};

  auto keyword = describe_all(search(library, "zephyr"));
  std::sort(keyword.begin(), keyword.end());
  EXPECT_EQ(keyword, want);

  auto by_ids = describe_all(find_hits_by_ids(
      library.db(), {"current", "inbox", "trashed", "old", "new", "chain_old", "chain_new"}));
  std::sort(by_ids.begin(), by_ids.end());
  EXPECT_EQ(by_ids, want);
}

// The one document repeats the word three times, while the twenty filler rows don't match at all.
// The document must outrank the single-word archive name, which shows that hits of both kinds are
// merged by score, not grouped by kind.
TEST(KeywordSearch, HigherScoreComesFirstWhateverTheKind) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_archive("z");
  update_archive(library, "z", "name = 'zephyr'");
  for (int i = 0; i < 20; ++i)
    add_indexed(library, "a1", "filler" + std::to_string(i), "other words");
  add_indexed(library, "a1", "strong", "zephyr zephyr zephyr");

  const auto hits = search(library, "zephyr");
  ASSERT_EQ(describe_all(hits), (std::vector<std::string>{"document strong in a1", "archive z"}));
  EXPECT_GT(hits[0].score, hits[1].score);
}

TEST(KeywordSearch, EqualScoresKeepArchivesBeforeDocuments) {
  TestLibrary library;
  // One row matching once in each table, of average length: BM25 scores them alike.
  library.add_archive("a1");
  library.add_archive("z");
  update_archive(library, "z", "name = 'zephyr'");
  add_indexed(library, "a1", "d1", "zephyr");

  const auto hits = search(library, "zephyr");
  ASSERT_EQ(hits.size(), 2u);
  // Equal scores are asserted first, so a change in scoring fails here instead of passing by luck.
  // The tie is then broken with the archive first.
  ASSERT_EQ(hits[0].score, hits[1].score) << "the set-up no longer gives equal scores";
  EXPECT_EQ(describe_all(hits), (std::vector<std::string>{"archive z", "document d1 in a1"}));
}

TEST(KeywordSearch, DocumentSnippetIsTakenFromTheIndexedText) {
  struct Case {
    std::string_view name;
    std::string_view assignments;
    std::string ocr_text;
    std::string want;
  };
  // With matching text, the match is marked in place. With a match on the file name only, the
  // snippet is the start of the text, unmarked. With no text at all, the snippet is empty.
  const Case cases[] = {
      {"short text, match marked", "summary = NULL", "The quick zephyr jumps",
       "The quick " + marked("zephyr") + " jumps"},
      {"matched by file name only: start of the text, unmarked", "filename = 'zephyr.pdf'",
       "nothing to see", "nothing to see"},
      {"matched by file name with no text", "filename = 'zephyr.pdf'", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    library.add_archive("a1");
    library.add_document("a1", "d1");
    update_and_index(library, "d1", c.assignments, c.ocr_text);

    const auto hits = search(library, "zephyr");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, c.want);
  }
}

TEST(KeywordSearch, SnippetOfLongTextIsTwentyTokensBetweenOmissionMarks) {
  TestLibrary library;
  library.add_archive("a1");
  std::string text;
  // The text is 60 words, w0 to w59, with "zephyr" at position 30, far from both ends.
  for (int i = 0; i < 60; ++i) text += (i == 30 ? "zephyr" : "w" + std::to_string(i)) + " ";
  add_indexed(library, "a1", "d1", text);

  const auto hits = search(library, "zephyr");
  ASSERT_EQ(hits.size(), 1u);
  const std::string& snippet = hits[0].snippet;
  ASSERT_TRUE(snippet.starts_with("...") && snippet.ends_with("...")) << snippet;
  // A space on each side of the marked word shows that the match sits inside the window, not at
  // its edge.
  EXPECT_NE(snippet.find(" " + marked("zephyr") + " "), std::string::npos) << snippet;
  // The three-character "..." is removed from each end. Twenty tokens have 19 separating spaces,
  // hence the count plus one.
  const std::string inner = snippet.substr(3, snippet.size() - 6);
  EXPECT_EQ(std::count(inner.begin(), inner.end(), ' ') + 1, 20) << snippet;
}

TEST(KeywordSearch, RowThatCannotBeReadIsLeftOut) {
  TestLibrary library;
  library.add_archive("a1");
  add_indexed(library, "a1", "good", "zephyr");
  add_indexed(library, "a1", "bad", "zephyr");
  // file_type is given a blob value where the other rows hold text. Both search paths must skip
  // that row rather than fail or return it.
  execute(library.db(), "UPDATE documents SET file_type = X'01' WHERE id = 'bad'");

  EXPECT_EQ(describe_all(search(library, "zephyr")),
            std::vector<std::string>{"document good in a1"});
  EXPECT_EQ(describe_all(find_hits_by_ids(library.db(), {"bad", "good"})),
            std::vector<std::string>{"document good in a1"});
}

// Each of the three rounds adds one matching archive and one matching document. A limit of 0 gives
// nothing. A limit of 2 gives four hits, two of each kind, because the limit applies to archives
// and documents separately.
TEST(KeywordSearch, LimitCountsEachKindSeparately) {
  TestLibrary library;
  for (int i = 0; i < 3; ++i) {
    const std::string id = "a" + std::to_string(i);
    library.add_archive(id);
    update_archive(library, id, "name = 'zephyr " + id + "'");
    add_indexed(library, id, "d" + std::to_string(i), "zephyr");
  }
  EXPECT_EQ(search(library, "zephyr", 0).size(), 0u);
  const auto hits = search(library, "zephyr", 2);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](auto& h) { return h.type == "archive"; }),
            2);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](auto& h) { return h.type == "document"; }),
            2);
}

// The seven hits are archive a2, plus the five links of d0 to d3, plus "new". "gone" is trashed,
// "trashed" is in the trash, "old" has been replaced and "elsewhere" doesn't match.
TEST(KeywordSearch, CountIsEveryHitTheListHoldsWithoutALimit) {
  TestLibrary library;
  library.add_archive("a1");
  library.add_archive("a2");
  library.add_archive("gone", "2024-01-01T00:00:00+00:00");
  update_archive(library, "a2", "name = 'zephyr two'");
  update_archive(library, "gone", "name = 'zephyr gone'");
  for (int i = 0; i < 4; ++i) add_indexed(library, "a1", "d" + std::to_string(i), "zephyr");
  library.link("a2", "d0");
  add_indexed(library, "a1", "trashed", "zephyr", {.trashed_at = "2024-01-01T00:00:00+00:00"});
  add_indexed(library, "a1", "old", "zephyr");
  add_indexed(library, "a1", "new", "zephyr", {.previous_version_id = "old"});
  add_indexed(library, "a1", "elsewhere", "other words");
  const auto query = build_fts_query("zephyr");
  ASSERT_TRUE(query);

  // Archive a2, d0 in a1 and in a2, d1 to d3, and the current version "new".
  EXPECT_EQ(count_keyword_hits(library.db(), *query), 7);
  EXPECT_EQ(search(library, "zephyr", 1000).size(), 7u);
  // With a limit of 2, only one archive (a2) matches, so three hits come back.
  EXPECT_EQ(search(library, "zephyr", 2).size(), 3u) << "two documents and the one archive";
  // A query that matches nothing counts 0.
  EXPECT_EQ(count_keyword_hits(library.db(), *build_fts_query("nowhere")), 0);
}

// Hits by id are document hits carrying their archive's name and type, the file name and type, and
// the dates. They have no snippet, score or sources. The repeated "undated" and the unknown
// "nobody" add no hits.
TEST(SearchHitsByIds, CarryTheDocumentAndItsArchiveWithoutScore) {
  TestLibrary library;
  library.add_archive("a1");
  update_archive(library, "a1", "name = 'Holder', type = 'company'");
  add_indexed(library, "a1", "dated", "zephyr");
  update_and_index(library, "dated", "file_date = '2023-05-06', expiry_date = '2030-01-01'",
                   "zephyr");
  add_indexed(library, "a1", "undated", "zephyr");
  // Late in the evening in UTC is already the next day nine hours east.
  update_and_index(library, "undated", "uploaded_at = '2024-03-31T20:30:00+00:00'", "zephyr");
  // The zone is set after the rows exist and before the lookup, and tzset() makes the C library
  // reread TZ. The local day of an undated document is therefore worked out at lookup time: 20:30
  // UTC on 31 March gives "2024-04-01".
  const ScopedEnv zone("TZ", "EAST-9");
  tzset();

  const auto hits = find_hits_by_ids(library.db(), {"undated", "nobody", "dated", "undated"});

  ASSERT_EQ(hits.size(), 2u) << "an id listed twice doubled its hits";
  for (const auto& hit : hits) {
    SCOPED_TRACE(describe(hit));
    EXPECT_EQ(hit.type, "document");
    EXPECT_EQ(hit.archive_id, "a1");
    EXPECT_EQ(hit.archive_name, "Holder");
    EXPECT_EQ(hit.archive_type, "company");
    EXPECT_EQ(hit.document_filename, *hit.document_id + ".pdf");
    EXPECT_EQ(hit.file_type, "pdf");
    EXPECT_EQ(hit.snippet, "");
    EXPECT_EQ(hit.score, 0);
    EXPECT_TRUE(hit.match_sources.empty());
    if (hit.document_id == "dated") {
      EXPECT_EQ(hit.document_date, "2023-05-06");
      EXPECT_EQ(hit.expiry_date, "2030-01-01");
    } else {
      EXPECT_EQ(hit.document_date, "2024-04-01") << "an undated hit is dated by its local day";
      EXPECT_EQ(hit.expiry_date, std::nullopt);
    }
  }
  // An empty id list answers no hits.
  EXPECT_TRUE(find_hits_by_ids(library.db(), {}).empty());
}

// The engine binds at most 32,766 parameters to one statement; the ids are one.
TEST(SearchHitsByIds, TakeMoreIdsThanTheEngineTakesParameters) {
  TestLibrary library;
  library.add_archive("a1");
  add_indexed(library, "a1", "d1", "zephyr");
  // Only the last of 40,000 ids exists, so a lookup that dropped or rejected ids past the engine's
  // limit would miss d1.
  std::vector<std::string> ids(40000, "nobody");
  ids.back() = "d1";

  const auto hits = find_hits_by_ids(library.db(), ids);

  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].document_id, "d1");
}

}  // namespace
}  // namespace kestrova::db
