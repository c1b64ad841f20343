/*
 * Tests the activity log and the conflict resolution queries. Activity entries are written through
 * insert_activity and then redated to fixed minutes, so their listing order is known in advance.
 * The tests check how detail JSON is stored and read back, feed narrowing by archive or kind,
 * archive names in the library-wide feed, and limit and offset handling. Conflict decisions are
 * written through a separate DbConnection and read back through the library's own connection.
 */
#include "db/queries/activity_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

class Activity : public ::testing::Test {
 protected:
  Db& db() { return library.db(); }

  // Logs an entry and dates it `minute` minutes past a fixed hour.
  void log(const std::optional<std::string>& archive_id, const std::string& kind, int minute,
           const std::optional<std::string>& detail = std::nullopt) {
    // Inserts the entry, then redates the row just added using last_insert_rowid(). For example,
    // minute 3 gives '2024-03-01T10:03:00+00:00', so a higher minute means a newer entry.
    insert_activity(db(), NewActivity{archive_id, std::nullopt, kind, detail});
    execute(db(),
            "UPDATE activity_log SET created_at = printf('2024-03-01T10:%02d:00+00:00', ?1) "
            "WHERE rowid = last_insert_rowid()",
            minute);
  }

  static std::vector<std::string> kinds(const std::vector<ActivityEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.kind);
    return out;
  }

  TestLibrary library;
};

// The detail is stored exactly as given, and an absent detail is stored as "{}". Text that does
// not parse is listed as an empty object. The last case shows that listing drops spaces and sorts
// object members by key.
TEST_F(Activity, DetailIsStoredAsGivenAndReadAsJsonWithAnEmptyObjectFallback) {
  struct Case {
    std::string name;
    std::optional<std::string> detail;
    std::string stored;
    std::string listed;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "{}", "{}"},
      {"not JSON", "{oops", "{oops", "{}"},
      {"array", R"([1, "two"])", R"([1, "two"])", R"([1,"two"])"},
      {"string", R"("moved")", R"("moved")", R"("moved")"},
      {"number", "42", "42", "42"},
      {"null", "null", "null", "null"},
      {"members out of order", R"({"z":1,"a":{"y":2,"b":3}})", R"({"z":1,"a":{"y":2,"b":3}})",
       R"({"a":{"b":3,"y":2},"z":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM activity_log");
    insert_activity(db(), NewActivity{"a", std::nullopt, "note", c.detail});
    EXPECT_EQ(library.scalar("SELECT detail FROM activity_log"), c.stored);
    // A limit of -1 with offset 0 returns every entry, as the paging test shows.
    const auto one = list_archive_activity(db(), "a", -1, 0);
    const auto all = list_all_activity(db(), std::nullopt, -1, 0);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(one[0].detail.dump(), c.listed);
    EXPECT_EQ(all[0].detail.dump(), c.listed);
  }
}

// Empty strings are kept as empty strings, not turned into null. The id is 36 characters long, no
// user is set, and to_json uses camelCase field names with archiveName null.
TEST_F(Activity, EntriesKeepWhatTheyWereGivenAndNoUser) {
  insert_activity(db(), NewActivity{std::nullopt, "", "", std::nullopt});
  const auto all = list_all_activity(db(), std::nullopt, -1, 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id.size(), 36u);
  EXPECT_EQ(all[0].archive_id, std::nullopt);
  EXPECT_EQ(all[0].document_id, "");
  EXPECT_EQ(all[0].user_id, std::nullopt);
  EXPECT_EQ(all[0].to_json().dump(),
            R"({"id":")" + all[0].id +
                R"(","archiveId":null,"documentId":"","kind":"","detail":{},"userId":null,)"
                R"("createdAt":")" +
                all[0].created_at + R"(","archiveName":null})");
}

// Newest first: backup (no archive), purged (archive row deleted), binned, live. Only the
// library-wide feed fills in archive names, and it does so for trashed archives too.
TEST_F(Activity, OnlyTheLibraryFeedNamesArchivesTrashedOrNotButNotPurged) {
  library.add_archive("live");
  library.add_archive("binned", "2024-01-01T00:00:00+00:00");
  library.add_archive("purged");
  log("live", "file_added", 1);
  log("binned", "archive_trashed", 2);
  log("purged", "archive_purged", 3);
  log(std::nullopt, "backup_created", 4);
  // Deleting the archive row after logging leaves entries that point to an archive that no longer
  // exists.
  execute(db(), "DELETE FROM archives WHERE id = 'purged'");

  const auto one = list_archive_activity(db(), "live", -1, 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].archive_name, std::nullopt);

  std::vector<std::optional<std::string>> names;
  for (const auto& e : list_all_activity(db(), std::nullopt, -1, 0))
    names.push_back(e.archive_name);
  EXPECT_EQ(names, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "binned",
                                                            "live"}));
}

// The kind filter matches exactly and is case-sensitive. An empty string matches only entries with
// an empty kind. The archive filter and the kind filter each keep newest-first order.
TEST_F(Activity, ListsAreNewestFirstAndNarrowedByArchiveOrExactKind) {
  log("a", "file_added", 1);
  log("b", "note", 2);
  log("a", "note", 3);
  log("a", "", 4);
  EXPECT_EQ(kinds(list_archive_activity(db(), "a", -1, 0)),
            (std::vector<std::string>{"", "note", "file_added"}));
  EXPECT_EQ(kinds(list_all_activity(db(), std::nullopt, -1, 0)),
            (std::vector<std::string>{"", "note", "note", "file_added"}));

  std::vector<std::optional<std::string>> archives;
  for (const auto& e : list_all_activity(db(), "note", -1, 0)) archives.push_back(e.archive_id);
  EXPECT_EQ(archives, (std::vector<std::optional<std::string>>{"a", "b"}));
  EXPECT_EQ(list_all_activity(db(), "", -1, 0).size(), 1u);
  EXPECT_TRUE(list_all_activity(db(), "Note", -1, 0).empty());
}

TEST_F(Activity, PagesTakeAnyLimitAndOffset) {
  for (int minute = 0; minute < 5; ++minute) log("a", "k" + std::to_string(minute), minute);
  struct Case {
    int64_t limit;
    int64_t offset;
    std::vector<std::string> want;
  };
  // A negative limit returns everything, and a negative offset counts as 0. A limit of 0, or an
  // offset at or past the end, returns nothing.
  const Case cases[] = {
      {-1, 0, {"k4", "k3", "k2", "k1", "k0"}},
      {-1, 3, {"k1", "k0"}},
      {2, 1, {"k3", "k2"}},
      {2, -7, {"k4", "k3"}},
      {0, 0, {}},
      {10, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + " offset " + std::to_string(c.offset));
    EXPECT_EQ(kinds(list_archive_activity(db(), "a", c.limit, c.offset)), c.want);
    EXPECT_EQ(kinds(list_all_activity(db(), std::nullopt, c.limit, c.offset)), c.want);
  }
}

class ConflictResolutions : public ::testing::Test {
 protected:
  // Opens the library's database file on a second connection through with(). The reads through
  // library.db() in these tests expect to see what it writes.
  ConflictResolutions() {
    connection.with(
        [&](Db& db) { db = open_db((library.data_dir() / "kestrova.db").string(), std::nullopt); });
  }

  void resolve(const std::string& archive, const std::string& signature,
               const std::string& field_type, const std::string& decision,
               const std::optional<std::string>& chosen, const std::optional<std::string>& note) {
    upsert_conflict_resolution(
        connection, ConflictDecision{archive, signature, field_type, decision, chosen, note});
  }

  std::vector<ConflictResolution> list(const std::string& archive) {
    return list_conflict_resolutions(library.db(), archive);
  }

  TestLibrary library;
  DbConnection connection;
};

// A second decision for the same archive and signature keeps the row's id and its first
// field_type. It replaces the decision, the chosen value and the note, including setting them to
// null, and gives the row a new created_at.
TEST_F(ConflictResolutions, ASecondDecisionRewritesTheRowButKeepsItsIdAndFieldType) {
  resolve("a", "sig-iban", "iban", "choose", "DE02", "from the bank letter");
  const auto first = list("a");
  ASSERT_EQ(first.size(), 1u);
  // Backdating the row shows that the second decision stamps a newer created_at.
  execute(library.db(), "UPDATE conflict_resolutions SET created_at = '2020-01-01T00:00:00+00:00'");

  resolve("a", "sig-iban", "text", "keep_both", std::nullopt, std::nullopt);
  const auto second = list("a");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].id, first[0].id);
  EXPECT_EQ(second[0].field_type, "iban");
  EXPECT_EQ(second[0].decision, "keep_both");
  EXPECT_EQ(second[0].chosen_value, std::nullopt);
  EXPECT_EQ(second[0].note, std::nullopt);
  EXPECT_GT(second[0].created_at, "2020-01-01T00:00:00+00:00");
  EXPECT_EQ(second[0].to_json().dump(),
            R"({"id":")" + first[0].id +
                R"(","archiveId":"a","signature":"sig-iban","fieldType":"iban",)"
                R"("decision":"keep_both","chosenValue":null,"note":null,"createdAt":")" +
                second[0].created_at + R"("})");
}

// Decisions are kept per archive and listed newest created_at first. Backdating sig-2 puts sig-1
// first, and deciding sig-2 again moves it back to the front.
TEST_F(ConflictResolutions, AreKeptPerArchiveAndListedLatestDecisionFirst) {
  resolve("a", "sig-1", "date", "later", std::nullopt, std::nullopt);
  resolve("b", "sig-1", "date", "verified", std::nullopt, std::nullopt);
  resolve("a", "sig-2", "name", "choose", "Ann", std::nullopt);
  execute(library.db(),
          "UPDATE conflict_resolutions SET created_at = '2020-01-01T00:00:00+00:00'"
          " WHERE signature = 'sig-2'");
  ASSERT_EQ(list("a").size(), 2u);
  EXPECT_EQ(list("a")[0].signature, "sig-1");

  resolve("a", "sig-2", "name", "choose", "Anne", std::nullopt);
  const auto rows = list("a");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].signature, "sig-2");
  EXPECT_EQ(rows[0].chosen_value, "Anne");
  EXPECT_EQ(list("b").size(), 1u);
  EXPECT_TRUE(list("nobody").empty());
}

}  // namespace
}  // namespace kestrova::db
