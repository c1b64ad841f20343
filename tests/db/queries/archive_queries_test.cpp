/*
 * Exercises the archive queries against a fresh TestLibrary database: insert, live listing,
 * summaries, pinning, partial updates and splitting of joined document types. The Archives fixture
 * inserts through insert_archive and then overwrites updated_at with raw SQL, so ordering tests
 * set the order exactly instead of waiting between inserts. Documents come from the library helper
 * and then get their expiry date and type by a direct UPDATE. Summary checks read
 * list_archive_summaries either as names in order or as the one summary of an id. Expiry windows
 * are measured against SQLite's local date, so the test and the query agree on which day is today.
 */
#include "db/queries/archive_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;
using TextMap = std::map<std::string, std::string>;

// A fixed timestamp that is earlier than any stamp a write makes now, so EXPECT_GT against it
// shows that an update moved updated_at forward.
constexpr const char* kLongAgo = "2020-01-01T00:00:00+00:00";

// Only name and type are set; fields, tags and every other member keep their defaults, which is
// the "absent" case the first insert test checks.
NewArchive new_archive(const std::string& name, const std::string& type = "person") {
  NewArchive archive;
  archive.name = name;
  archive.type = type;
  return archive;
}

class Archives : public ::testing::Test {
 protected:
  // A live archive named `name` whose last update is `updated_at`.
  std::string add(const std::string& name, const std::string& updated_at = kLongAgo) {
    // The insert stamps the current time, and the UPDATE that follows replaces it, so callers
    // decide the order by passing explicit timestamps.
    const Archive a = insert_archive(db(), new_archive(name));
    execute(db(), "UPDATE archives SET updated_at = ?1 WHERE id = ?2", updated_at, a.id);
    return a.id;
  }

  // A document of `archive_id` with the given expiry date and type.
  void add_document(const std::string& archive_id, const std::string& id,
                    const std::optional<std::string>& expiry_date,
                    const std::optional<std::string>& type = {},
                    const testing::DocumentOptions& options = {}) {
    // The row is made by the helper first; this UPDATE then writes the expiry and type, and a
    // nullopt for either is what the summary tests read as a document without one.
    library.add_document(archive_id, id, options);
    execute(db(), "UPDATE documents SET expiry_date = ?1, document_type = ?2 WHERE id = ?3",
            expiry_date, type, id);
  }

  // The machine's local calendar date `days` from today, as the summaries compute it.
  std::string local_date(int days) {
    // The modifier becomes "+90 days" for 90 and "-1 days" for -1, because to_string already
    // carries the minus sign; only non-negative values get the explicit "+".
    return query_one(
        db(), "SELECT date('now', 'localtime', ?1)", [](const Statement& st) { return st.text(0); },
        (days < 0 ? "" : "+") + std::to_string(days) + " days");
  }

  // With the defaults every summary comes back; in the pin test (1, 1) skips the first row and
  // returns one.
  std::vector<std::string> summary_names(int64_t limit = -1, int64_t offset = 0) {
    std::vector<std::string> names;
    for (const auto& s : list_archive_summaries(db(), limit, offset)) names.push_back(s.name);
    return names;
  }

  // A missing id records a non-fatal failure and returns a default summary, so the caller's later
  // expectations still run and fail visibly.
  ArchiveSummary summary_of(const std::string& id) {
    for (auto& s : list_archive_summaries(db(), -1, 0)) {
      if (s.id == id) return s;
    }
    ADD_FAILURE() << "no summary for " << id;
    return {};
  }

  // Each test gets its own TestLibrary, so no rows carry over between tests.
  Db& db() { return library.db(); }
  TestLibrary library;
};

TEST_F(Archives, InsertStoresEmptyFieldsAndTagsWhenAbsent) {
  // The name keeps its leading and trailing spaces, showing that insert stores it without
  // trimming.
  const Archive a = insert_archive(db(), new_archive(" Ann ", "company"));
  EXPECT_EQ(a.name, " Ann ");
  EXPECT_TRUE(a.fields.empty());
  EXPECT_TRUE(a.tags.empty());
  EXPECT_EQ(a.created_at, a.updated_at);
  // Concatenating four columns lets one scalar check both JSON defaults and that pinned_at and
  // trashed_at start as NULL.
  EXPECT_EQ(library.scalar("SELECT fields || tags || typeof(pinned_at) || typeof(trashed_at) "
                           "FROM archives"),
            "{}[]nullnull");
}

TEST_F(Archives, InsertWritesFieldsAndTagsAsCompactJson) {
  NewArchive values = new_archive("n", "case");
  // Keys are given as b then a; std::map orders them, so the stored JSON lists "a" first, while
  // the tags vector keeps its own order z, y.
  values.fields = TextMap{{"b", "2"}, {"a", "1"}};
  values.tags = {"z", "y"};
  const Archive a = insert_archive(db(), values);
  EXPECT_EQ(library.scalar("SELECT fields || tags FROM archives"), R"({"a":"1","b":"2"}["z","y"])");
  EXPECT_EQ(a.tags, (std::vector<std::string>{"z", "y"}));
  EXPECT_EQ(a.fields.at("b"), "2");
}

TEST_F(Archives, InsertRefusesATypeOutsideTheFourWithTheCheckFailure) {
  try {
    insert_archive(db(), new_archive("n", "animal"));
    ADD_FAILURE() << "an unknown type was stored";
  } catch (const DbError& e) {
    // rfind with position 0 is a prefix test: it returns 0 only when the message starts with the
    // CHECK text.
    EXPECT_EQ(std::string(e.what()).rfind("CHECK constraint failed", 0), 0u) << e.what();
  }
  // The row count confirms that the refused insert left no partial row behind.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archives"), "0");
}

TEST_F(Archives, LiveListIsNewestUpdateFirstWithoutTrashed) {
  add("old", "2021-01-01T00:00:00+00:00");
  add("new", "2023-01-01T00:00:00+00:00");
  // The trashed archive has the newest update, so if trashed rows were not filtered it would come
  // first.
  const auto trashed = add("trashed", "2024-01-01T00:00:00+00:00");
  execute(db(), "UPDATE archives SET trashed_at = ?1 WHERE id = ?2", kLongAgo, trashed);
  std::vector<std::string> names;
  for (const auto& a : list_live_archives(db())) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(summary_names(), names);
  // archive_by_id still returns a trashed archive, unlike both listings.
  EXPECT_EQ(archive_by_id(db(), trashed).name, "trashed");
}

TEST_F(Archives, SummaryCountsExpiryAroundTodayInclusively) {
  const auto id = add("a");
  // The window is inclusive at both ends: yesterday is overdue, today and +90 count as expiring
  // (2), +91 is outside, and the document with no expiry still counts toward file_count (5).
  add_document(id, "yesterday", local_date(-1));
  add_document(id, "today", local_date(0));
  add_document(id, "in90", local_date(90));
  add_document(id, "in91", local_date(91));
  add_document(id, "none", std::nullopt);
  const ArchiveSummary s = summary_of(id);
  EXPECT_EQ(s.file_count, 5);
  // next_expiry is today, not yesterday, so an already passed date is left out of the next expiry.
  EXPECT_EQ(s.next_expiry, local_date(0));
  EXPECT_EQ(s.overdue_count, 1);
  EXPECT_EQ(s.expiring_count, 2);
}

TEST_F(Archives, SummaryCountsOnlyCurrentDocumentsAndKeepsArchivesWithoutAny) {
  const auto empty = add("empty");
  const auto hidden = add("hidden");
  // The trashed document and v1, which v2 in another archive supersedes, are both non-current, so
  // "hidden" must sum to the same zeros as the archive with no documents.
  add_document(hidden, "trashed", local_date(1), "invoice", {.trashed_at = kLongAgo});
  add_document(hidden, "v1", local_date(-1), "passport");
  const auto other = add("other");
  add_document(other, "v2", std::nullopt, "id", {.previous_version_id = "v1"});
  for (const auto& id : {empty, hidden}) {
    SCOPED_TRACE(id);
    // summary_of fails the test if the id is missing, so this also checks that archives without
    // current documents are still listed.
    const ArchiveSummary s = summary_of(id);
    EXPECT_EQ(s.file_count, 0);
    EXPECT_EQ(s.next_expiry, std::nullopt);
    EXPECT_EQ(s.overdue_count, 0);
    EXPECT_EQ(s.expiring_count, 0);
    EXPECT_TRUE(s.doc_types.empty());
  }
}

TEST_F(Archives, SummaryCountsASharedDocumentInBothAndListsEachTypeOnce) {
  const auto a = add("a");
  const auto b = add("b");
  add_document(a, "d1", std::nullopt, "invoice");
  add_document(a, "d2", std::nullopt, "invoice");
  // An empty type and a NULL type are both left out of doc_types, and the two "invoice" documents
  // give the type once.
  add_document(a, "d3", std::nullopt, "");
  add_document(a, "d4", std::nullopt, std::nullopt);
  // Linking d1 to b makes it count once in each archive's file_count: 4 for a, 1 for b.
  library.link(b, "d1");
  const ArchiveSummary sa = summary_of(a);
  EXPECT_EQ(sa.file_count, 4);
  EXPECT_EQ(sa.doc_types, (std::vector<std::string>{"invoice"}));
  EXPECT_EQ(summary_of(b).file_count, 1);
}

TEST_F(Archives, SummariesPutTheLatestPinFirstThenNewestUpdate) {
  add("old", "2021-01-01T00:00:00+00:00");
  const auto mid = add("mid", "2022-01-01T00:00:00+00:00");
  const auto pinned_first = add("pinned first", "2020-06-01T00:00:00+00:00");
  add("new", "2023-01-01T00:00:00+00:00");
  set_archive_pinned(db(), pinned_first, true);
  set_archive_pinned(db(), mid, true);
  // Pinned archives come first, latest pin first (mid was pinned after "pinned first"); the
  // unpinned follow newest update first.
  EXPECT_EQ(summary_names(), (std::vector<std::string>{"mid", "pinned first", "new", "old"}));
  EXPECT_EQ(summary_names(1, 1), (std::vector<std::string>{"pinned first"}));

  // A second pin of an already pinned archive renews its pin time, putting it back ahead of mid.
  set_archive_pinned(db(), pinned_first, true);  // pinning again moves it ahead
  EXPECT_EQ(summary_names(2, 0), (std::vector<std::string>{"pinned first", "mid"}));

  set_archive_pinned(db(), mid, false);
  // Once unpinned, mid drops back among the unpinned by its updated_at (2022), between "new"
  // (2023) and "old" (2021).
  EXPECT_EQ(summary_names(), (std::vector<std::string>{"pinned first", "new", "mid", "old"}));
  // Pinning and unpinning leave updated_at as it was.
  EXPECT_EQ(archive_by_id(db(), mid).updated_at, "2022-01-01T00:00:00+00:00");
  // Pinning an unknown id is expected to return without throwing, since any exception here would
  // fail the test.
  set_archive_pinned(db(), "no such archive", true);
}

TEST_F(Archives, UpdateWithNothingPresentChangesNothing) {
  const auto id = add("a");
  const Archive before = archive_by_id(db(), id);
  // An empty ArchiveChanges leaves the whole archive unchanged, including updated_at, so nothing
  // is stamped when no member is present.
  const Archive after = update_archive(db(), id, {});
  EXPECT_EQ(after.to_json(), before.to_json());
  EXPECT_EQ(after.updated_at, kLongAgo);
}

TEST_F(Archives, UpdateReplacesOnlyThePresentMembersAndStampsTheUpdate) {
  const auto id = add("a");
  // This UPDATE has no WHERE clause; it is scoped only because the test holds a single archive.
  execute(db(), "UPDATE archives SET avatar = 'face', fields = '{\"k\":\"v\"}', tags = '[\"x\"]'");
  ArchiveChanges tags_only;
  tags_only.tags = {"y", "z"};
  const Archive a = update_archive(db(), id, tags_only);
  EXPECT_EQ(a.tags, (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(a.avatar, "face");
  EXPECT_EQ(a.fields.at("k"), "v");
  EXPECT_EQ(a.name, "a");
  // Even a tags-only change stamps updated_at past kLongAgo.
  EXPECT_GT(a.updated_at, kLongAgo);

  ArchiveChanges name_and_fields;
  name_and_fields.name = "b";
  name_and_fields.fields = TextMap{{"n", "m"}};
  const Archive b = update_archive(db(), id, name_and_fields);
  EXPECT_EQ(b.name, "b");
  EXPECT_EQ(b.fields, (TextMap{{"n", "m"}}));
  // The second update replaces name and fields and leaves the tags set by the first.
  EXPECT_EQ(b.tags, a.tags);
}

TEST_F(Archives, UpdateStopsAtTheFirstFailingStatementAndKeepsTheEarlierOnes) {
  const auto id = add("a");
  // The trigger aborts any UPDATE that touches fields, so the update fails partway through its
  // members.
  db().exec(
      "CREATE TEMP TRIGGER refuse_fields BEFORE UPDATE OF fields ON archives "
      "BEGIN SELECT RAISE(ABORT, 'fields refused'); END");
  try {
    ArchiveChanges changes;
    changes.name = "b";
    // emplace makes fields present but empty, which is enough to trigger the update of that
    // column.
    changes.fields.emplace();
    changes.tags = {"t"};
    update_archive(db(), id, changes);
    ADD_FAILURE() << "the refused update succeeded";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "fields refused");
  }
  const Archive a = archive_by_id(db(), id);
  // The assertions show the members are written one statement at a time, name before fields before
  // tags, with no enclosing rollback: the name change stays and the tags never arrive.
  EXPECT_EQ(a.name, "b");
  EXPECT_TRUE(a.tags.empty());
}

TEST_F(Archives, UpdateOfAnUnknownIdAnswersNoRows) {
  ArchiveChanges rename;
  rename.name = "x";
  // An id with no row makes update_archive throw NoRows instead of returning a default archive.
  EXPECT_THROW(update_archive(db(), "nope", rename), NoRows);
}

TEST(SplitDocTypes, CutsAtEveryCommaAndDropsEmptyPieces) {
  struct Case {
    std::optional<std::string> joined;
    std::vector<std::string> want;
  };
  // NULL gives no types; leading, trailing and doubled commas give no empty pieces; spaces are
  // kept, so "a, b" gives " b".
  const Case cases[] = {
      {std::nullopt, {}},     {"invoice", {"invoice"}}, {"a,b", {"a", "b"}},
      {",a,,b,", {"a", "b"}}, {"a, b", {"a", " b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joined.value_or("NULL"));
    EXPECT_EQ(split_doc_types(c.joined), c.want);
  }
}

}  // namespace
}  // namespace kestrova::db
