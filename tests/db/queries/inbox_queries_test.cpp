/*
 * Tests the inbox queries against a library that holds five unfiled uploads, one trashed unfiled
 * document and one document added under archive "a". The fixture inserts rows straight into
 * documents, so upload days and trash stamps are fixed. listed() reduces list_inbox_documents
 * results to ids, so each case compares one ordered vector. The tests check list order and paging,
 * that the count follows deletions and new links, and that duplicate lookup by hash finds only
 * untrashed unfiled rows.
 */
#include "db/queries/inbox_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// Unfiled documents uploaded "u1" (oldest) to "u5", beside a filed one, a
// trashed unfiled one and a superseded filed one.
class InboxRows : public ::testing::Test {
 protected:
  InboxRows() {
    library.add_archive("a");
    // Day i becomes the upload date 2024-01-0i, so u5 is the newest upload. The loop stays below
    // 10, so the one-digit day still forms a valid timestamp.
    for (int i = 1; i <= 5; ++i) add_unfiled("u" + std::to_string(i), i);
    // Day 6 makes the trashed row the newest upload, so a list that let trashed rows through would
    // show it first.
    add_unfiled("trashed", 6, "2024-02-01T00:00:00+00:00");
    // The document added under archive "a" must stay out of the list, the count and duplicate
    // lookup.
    library.add_document("a", "filed");
  }

  void add_unfiled(const std::string& id, int day,
                   const std::optional<std::string>& trashed_at = std::nullopt) {
    // The path under _inbox/ and the hash 'hash-' || id are built in SQL from the id, so the
    // duplicate test can find each row by 'hash-' plus its id.
    execute(library.db(),
            "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, "
            "uploaded_at, trashed_at) VALUES (?1, ?1, '_inbox/' || ?1, 'other', 'hash-' || ?1, "
            "?2, ?3)",
            id, "2024-01-0" + std::to_string(day) + "T00:00:00+00:00", trashed_at);
  }

  std::vector<std::string> listed(int64_t limit, int64_t offset) {
    std::vector<std::string> ids;
    for (const auto& d : list_inbox_documents(library.db(), limit, offset)) ids.push_back(d.id);
    return ids;
  }

  TestLibrary library;
};

TEST_F(InboxRows, ListHoldsUntrashedUnfiledDocumentsNewestUploadFirst) {
  struct Case {
    std::string name;
    int64_t limit;
    int64_t offset;
    std::vector<std::string> want;
  };
  // A limit of -1 or any other negative value lists every row. Offset 2 with limit 2 skips u5 and
  // u4 and yields u3, u2. Offset 5 equals the row count, so nothing is left.
  const Case cases[] = {
      {"all", -1, 0, {"u5", "u4", "u3", "u2", "u1"}},
      {"any negative limit", -7, 0, {"u5", "u4", "u3", "u2", "u1"}},
      {"third and fourth", 2, 2, {"u3", "u2"}},
      {"past the end", 5, 5, {}},
      {"none", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.limit, c.offset), c.want);
  }
  // Every listed row is unfiled, so each must come back with no archive ids.
  for (const auto& d : list_inbox_documents(library.db(), -1, 0)) {
    EXPECT_TRUE(d.archive_ids.empty()) << d.id;
  }
}

TEST_F(InboxRows, CountAgreesWithTheUnlimitedList) {
  EXPECT_EQ(count_inbox_documents(library.db()), 5);
  // Deleting u2 and linking u3 to an archive each remove one row from the inbox: 5 - 2 = 3, and
  // the unlimited list must show the same three.
  execute(library.db(), "DELETE FROM documents WHERE id = 'u2'");
  library.link("a", "u3");
  EXPECT_EQ(count_inbox_documents(library.db()), 3);
  EXPECT_EQ(listed(-1, 0), (std::vector<std::string>{"u5", "u4", "u1"}));
}

TEST_F(InboxRows, DuplicateLookupSeesOnlyUntrashedUnfiledDocuments) {
  struct Case {
    std::string hash;
    std::optional<std::string> want;
  };
  // The trashed row's hash is stored as 'hash-trashed', yet lookup must return nothing for it,
  // just as for a hash no row has.
  const Case cases[] = {
      {"hash-u1", "u1"},
      {"hash-trashed", std::nullopt},
      {"hash-filed", std::nullopt},
      {"hash-nothing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash);
    EXPECT_EQ(find_inbox_duplicate(library.db(), c.hash), c.want);
  }
}

}  // namespace
}  // namespace kestrova::db
