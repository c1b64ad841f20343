/*
 * Covers moving documents and archives to the trash, restoring them, listing them, and purging
 * them from both the database and the storage root. A document's earlier trash time is kept.
 * Trashing an archive takes along the documents no other live archive holds, and restoring goes
 * the other way. A purge deletes rows even when the file is gone. A file that a read-only root
 * kept is recorded in purge_removals and removed by a later purge or by finish_interrupted_purges.
 * empty_trash answers a count and takes whole version chains. Every purge refuses an unset or
 * relative storage root and changes nothing.
 */
#include "db/queries/trash_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/purge_queries.h"
#include "support/scoped_mount.h"
#include "support/test_library.h"
#include "utils/paths.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::TestLibrary;

// This fixed time is earlier than any time the queries stamp, so a kept time can be told apart
// from a new one.
const std::string kEarlier = "2024-01-01T00:00:00+00:00";

std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class Trash : public ::testing::Test {
 protected:
  std::string root() const { return library.storage_root().string(); }

  // The table name is spliced into the SQL and only the id is bound. An empty optional means
  // trashed_at is NULL, i.e. the item is live.
  std::optional<std::string> trashed_at(const std::string& table, const std::string& id) {
    return query_one(
        library.db(), "SELECT trashed_at FROM " + table + " WHERE id = ?1",
        [](const Statement& st) { return st.optional_text(0); }, id);
  }
  std::optional<std::string> document_trashed_at(const std::string& id) {
    return trashed_at("documents", id);
  }
  std::optional<std::string> archive_trashed_at(const std::string& id) {
    return trashed_at("archives", id);
  }

  TestLibrary library;
};

// "nope" doesn't exist and must not fail. "live" gets a time later than kEarlier, and the already
// trashed document keeps kEarlier.
TEST_F(Trash, TrashingADocumentKeepsAnEarlierTime) {
  library.add_archive("a");
  library.add_document("a", "live");
  library.add_document("a", "trashed", {.trashed_at = kEarlier});

  trash_document(library.db(), "live");
  trash_document(library.db(), "trashed");
  trash_document(library.db(), "nope");

  // value_or("") makes a missing time compare below kEarlier, so a document left live fails here.
  EXPECT_GT(document_trashed_at("live").value_or(""), kEarlier);
  EXPECT_EQ(document_trashed_at("trashed"), kEarlier);
}

// "own" and the versions v1 and v2 are held only by "a", so they go. "shared-live" also sits in a
// live archive and stays. "shared-gone"'s other archive is already trashed, so it goes. "before"
// was trashed earlier; it keeps its time and is not in the answer.
TEST_F(Trash, TrashingAnArchiveTakesTheDocumentsNoOtherLiveArchiveHolds) {
  library.add_archive("a");
  library.add_archive("live");
  library.add_archive("gone", kEarlier);
  library.add_document("a", "own");
  library.add_document("a", "v1");
  library.add_document("a", "v2", {.previous_version_id = "v1"});
  library.add_document("a", "shared-live");
  library.link("live", "shared-live");
  library.add_document("a", "shared-gone");
  library.link("gone", "shared-gone");
  library.add_document("a", "before", {.trashed_at = kEarlier});

  const auto trashed = trash_archive(library.db(), "a");

  EXPECT_EQ(sorted(trashed), (std::vector<std::string>{"own", "shared-gone", "v1", "v2"}));
  const auto time = archive_trashed_at("a");
  ASSERT_TRUE(time);
  // Every document trashed with the archive carries the archive's exact time.
  for (const auto& id : trashed) EXPECT_EQ(document_trashed_at(id), time) << id;
  EXPECT_EQ(document_trashed_at("shared-live"), std::nullopt);
  EXPECT_EQ(document_trashed_at("before"), kEarlier);

  // Again on the trashed archive: a new time, and the documents live again go too.
  execute(library.db(), "UPDATE archives SET trashed_at = ?1 WHERE id = 'a'", kEarlier);
  execute(library.db(), "UPDATE documents SET trashed_at = NULL WHERE id = 'own'");
  EXPECT_EQ(trash_archive(library.db(), "a"), std::vector<std::string>{"own"});
  EXPECT_NE(archive_trashed_at("a"), kEarlier);
  EXPECT_EQ(document_trashed_at("own"), archive_trashed_at("a"));
}

TEST_F(Trash, TrashingAnArchiveWhoseDocumentsLiveElsewhereTrashesOnlyIt) {
  library.add_archive("a");
  library.add_archive("b");
  library.add_document("b", "d");
  library.link("a", "d");

  // d is also held by the live archive b, so the archive goes alone and the answer is empty.
  EXPECT_TRUE(trash_archive(library.db(), "a").empty());
  EXPECT_TRUE(archive_trashed_at("a"));
  EXPECT_EQ(document_trashed_at("d"), std::nullopt);
}

TEST_F(Trash, RestoringADocumentBringsBackItsArchiveButNotTheArchivesOtherDocuments) {
  library.add_archive("a");
  library.add_document("a", "d1");
  library.add_document("a", "d2");
  trash_archive(library.db(), "a");

  // Restoring one document brings its archive back too, but d2 stays trashed.
  restore_document(library.db(), "d1");

  EXPECT_EQ(document_trashed_at("d1"), std::nullopt);
  EXPECT_EQ(archive_trashed_at("a"), std::nullopt);
  EXPECT_TRUE(document_trashed_at("d2"));
}

// "alone" was trashed before the archive. restore_archive still answers it along with
// "with-archive". "live" was already untrashed, so it is not in the answer, and it stays live.
TEST_F(Trash, RestoringAnArchiveBringsBackDocumentsTrashedBeforeIt) {
  library.add_archive("a");
  library.add_document("a", "alone", {.trashed_at = kEarlier});
  library.add_document("a", "with-archive");
  library.add_document("a", "live");
  trash_archive(library.db(), "a");
  execute(library.db(), "UPDATE documents SET trashed_at = NULL WHERE id = 'live'");

  const auto restored = restore_archive(library.db(), "a");

  EXPECT_EQ(sorted(restored), (std::vector<std::string>{"alone", "with-archive"}));
  for (const std::string id : {"alone", "with-archive", "live"}) {
    EXPECT_EQ(document_trashed_at(id), std::nullopt) << id;
  }
  EXPECT_EQ(archive_trashed_at("a"), std::nullopt);
}

TEST_F(Trash, PurgingADocumentWhoseFileIsMissingStillDeletesItsRows) {
  library.add_archive("a");
  const auto path = library.add_document("a", "d", {.trashed_at = kEarlier});
  // The file is removed first. The purge must then delete the document row, its full-text row and
  // its link without failing.
  fs::remove(library.file_of(path));

  purge_document(library.db(), root(), "d");
  // Purging an unknown id is a no-op.
  purge_document(library.db(), root(), "nope");

  EXPECT_FALSE(library.has_document("d"));
  EXPECT_FALSE(library.has_fts_row("d"));
  EXPECT_FALSE(library.is_linked("a", "d"));
}

// v2 is live and names the trashed v1 as its previous version. Purging v1 removes v1's row and
// file and leaves v2, its file and its link.
TEST_F(Trash, PurgingAVersionANewerOneNamesTakesItAndLeavesTheNewerOneWhole) {
  library.add_archive("a");
  const auto v1 = library.add_document("a", "v1", {.trashed_at = kEarlier});
  const auto v2 = library.add_document("a", "v2", {.previous_version_id = "v1"});

  purge_document(library.db(), root(), "v1");

  EXPECT_FALSE(library.has_document("v1"));
  EXPECT_FALSE(fs::exists(library.file_of(v1)));
  EXPECT_TRUE(library.has_document("v2"));
  EXPECT_TRUE(fs::exists(library.file_of(v2)));
  EXPECT_TRUE(library.is_linked("a", "v2"));
  // One row remains and its previous_version_id is NULL, so v2's reference to the purged v1 has
  // been cleared.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents WHERE previous_version_id IS NULL"),
            "1");
}

// A drive mounted read-only: the rows go, the file stays recorded, and the
// next purge after the drive is writable again removes it, as does a start.
TEST_F(Trash, FileAReadOnlyRootKeptIsRemovedByTheNextPurgeOnceWritable) {
  library.add_archive("a");
  const std::string first = library.add_document("a", "first", {.trashed_at = kEarlier});
  const std::string second = library.add_document("a", "second", {.trashed_at = kEarlier});
  const std::string third = library.add_document("a", "third", {.trashed_at = kEarlier});
  // There are two rounds, each purging its own document under a read-only root. In round 0 "first"
  // is kept, and the later purge of "second" removes it. In round 1 "third" is kept, and
  // finish_interrupted_purges removes it.
  struct NextPurge {
    std::string name;
    std::function<void()> run;
  };
  const NextPurge next_purges[] = {
      {"purge of a document", [&] { purge_document(library.db(), root(), "second"); }},
      {"start-up", [&] { finish_interrupted_purges(library.db()); }},
  };
  const std::string kept[] = {first, third};
  const std::string purged[] = {"first", "third"};
  for (std::size_t i = 0; i < std::size(next_purges); ++i) {
    SCOPED_TRACE(next_purges[i].name);
    auto read_only = testing::ScopedMount::read_only(library.storage_root());
    // Mounting needs rights the machine may not grant, so the test is skipped rather than failed.
    if (!read_only.unavailable().empty()) GTEST_SKIP() << read_only.unavailable();

    purge_document(library.db(), root(), purged[i]);
    EXPECT_FALSE(library.has_document(purged[i]));
    EXPECT_TRUE(fs::exists(library.file_of(kept[i])));
    // The row is gone but the file is still there; a single purge_removals entry records it.
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "1");

    read_only.unmount();
    next_purges[i].run();
    // Once writable, the next purge or start-up removes the kept file and clears its record.
    EXPECT_FALSE(fs::exists(library.file_of(kept[i])));
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "0");
  }
  // "second" was purged in round 0 while the root was writable, so its own file is gone too.
  EXPECT_FALSE(fs::exists(library.file_of(second)));
}

// v1 and v2 are trashed on 1 and 2 January and linked to both "live" and "gone"; "kept" stays
// live.
TEST_F(Trash, ListsShowTrashedItemsLatestFirstWithTheirArchivesAndLinks) {
  library.add_archive("live");
  library.add_archive("gone", "2024-03-01T00:00:00+00:00");
  library.add_archive("older", "2024-02-01T00:00:00+00:00");
  library.add_document("live", "v1", {.trashed_at = "2024-01-01T00:00:00+00:00", .size_bytes = 5});
  library.add_document(
      "live", "v2",
      {.trashed_at = "2024-01-02T00:00:00+00:00", .previous_version_id = "v1", .size_bytes = 7});
  library.link("gone", "v2");
  library.link("gone", "v1");
  library.add_document("live", "kept");

  const auto documents = list_trashed_documents(library.db());
  ASSERT_EQ(documents.size(), 2u);
  // Documents list by trash time, latest first, so v2 comes before v1.
  EXPECT_EQ(documents[0].id, "v2");
  EXPECT_EQ(documents[0].filename, "v2.pdf");
  EXPECT_EQ(documents[0].size_bytes, 7);
  EXPECT_EQ(documents[0].trashed_at, "2024-01-02T00:00:00+00:00");
  // Archive names include every linked archive, trashed or live.
  EXPECT_EQ(sorted(documents[0].archive_names), (std::vector<std::string>{"gone", "live"}));
  EXPECT_EQ(documents[1].id, "v1");

  const auto archives = list_trashed_archives(library.db());
  ASSERT_EQ(archives.size(), 2u);
  // Archives list by trash time, latest first: "gone" (1 March) comes before "older" (1 February).
  // file_count counts gone's two links.
  EXPECT_EQ(archives[0].id, "gone");
  EXPECT_EQ(archives[0].name, "gone");
  EXPECT_EQ(archives[0].archive_type, "person");
  EXPECT_EQ(archives[0].file_count, 2);
  EXPECT_EQ(archives[1].id, "older");
  EXPECT_EQ(archives[1].file_count, 0);

  const TrashStats stats = get_trash_stats(library.db());
  EXPECT_EQ(stats.document_count, 2);
  EXPECT_EQ(stats.archive_count, 2);
  // 12 is 5 + 7, the sizes of the two trashed documents.
  EXPECT_EQ(stats.total_bytes, 12);
}

TEST_F(Trash, StatsOfAnEmptyTrashAreZero) {
  library.add_archive("a");
  // A live document's size doesn't count toward the trash.
  library.add_document("a", "d", {.size_bytes = 9});
  const TrashStats stats = get_trash_stats(library.db());
  EXPECT_EQ(stats.document_count, 0);
  EXPECT_EQ(stats.archive_count, 0);
  EXPECT_EQ(stats.total_bytes, 0);
}

TEST_F(Trash, EmptyingCountsArchivesOnceAndDocumentsOneByOne) {
  // An empty trash answers 0 before anything is added.
  EXPECT_EQ(empty_trash(library.db(), root()), 0u);

  library.add_archive("live");
  library.add_archive("gone1", kEarlier);
  library.add_archive("gone2", kEarlier);
  const auto own1 = library.add_document("gone1", "own1", {.trashed_at = kEarlier});
  const auto own2 = library.add_document("gone2", "own2", {.trashed_at = kEarlier});
  const auto shared = library.add_document("live", "shared");
  library.link("gone1", "shared");
  const auto loose = library.add_document("live", "loose", {.trashed_at = kEarlier});

  // 3 counts the two trashed archives once each plus the loose document. own1 and own2 go with
  // their archives without adding to the count.
  EXPECT_EQ(empty_trash(library.db(), root()), 3u);

  EXPECT_FALSE(library.has_archive("gone1"));
  EXPECT_FALSE(library.has_archive("gone2"));
  for (const auto& [id, path] : {std::pair{"own1", own1}, {"own2", own2}, {"loose", loose}}) {
    EXPECT_FALSE(library.has_document(id)) << id;
    EXPECT_FALSE(fs::exists(library.file_of(path))) << id;
  }
  // "shared" is also held by the live archive, so emptying leaves it and its file.
  EXPECT_TRUE(library.is_linked("live", "shared"));
  EXPECT_TRUE(fs::exists(library.file_of(shared)));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents WHERE trashed_at IS NOT NULL"), "0");
}

TEST_F(Trash, EmptyingTakesAWholeChainOfVersionsInOneCall) {
  // The trash lists documents in no set order; either key order must empty the chain.
  struct Case {
    std::string_view name;
    std::vector<std::string> oldest_to_newest;
  };
  // The ids are picked so that sorting gives oldest first in one case and newest first in the
  // other. Each must still remove all three versions in a single call, which answers 3.
  const Case cases[] = {
      {"ids sort oldest first", {"a-v1", "b-v2", "c-v3"}},
      {"ids sort newest first", {"z-v1", "y-v2", "x-v3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own library, because the fixture's library would keep the previous
    // case's rows.
    TestLibrary fresh;
    fresh.add_archive("live");
    std::optional<std::string> previous;
    std::vector<std::string> paths;
    for (const auto& id : c.oldest_to_newest) {
      paths.push_back(fresh.add_document(
          "live", id, {.trashed_at = kEarlier, .previous_version_id = previous}));
      previous = id;
    }

    EXPECT_EQ(empty_trash(fresh.db(), fresh.storage_root().string()), 3u);

    EXPECT_EQ(fresh.scalar("SELECT COUNT(*) FROM documents"), "0");
    for (const auto& path : paths) EXPECT_FALSE(fs::exists(fresh.file_of(path))) << path;
  }
}

// A trashed version under a live newer one, alone and inside a trashed
// archive that the newer one shares with a live archive.
TEST_F(Trash, EmptyingTakesVersionsThatALiveNewerOneNamesAndLeavesNothing) {
  library.add_archive("live");
  library.add_archive("gone", kEarlier);
  const auto v1 = library.add_document("live", "v1", {.trashed_at = kEarlier});
  const auto v2 = library.add_document("live", "v2", {.previous_version_id = "v1"});
  const auto w1 = library.add_document("gone", "w1", {.trashed_at = kEarlier});
  const auto w2 = library.add_document("live", "w2", {.previous_version_id = "w1"});
  library.link("gone", "w2");

  // v1 lies under a live v2, and w1 lies in the trashed archive "gone" under a live w2 that "live"
  // also holds. Emptying answers 2 and must leave the trash with no documents or archives.
  EXPECT_EQ(empty_trash(library.db(), root()), 2u);

  const TrashStats left = get_trash_stats(library.db());
  EXPECT_EQ(left.document_count, 0);
  EXPECT_EQ(left.archive_count, 0);
  for (const auto& [id, path] : {std::pair{"v1", v1}, {"w1", w1}}) {
    EXPECT_FALSE(library.has_document(id)) << id;
    EXPECT_FALSE(fs::exists(library.file_of(path))) << id;
  }
  // The live newer versions keep their link to "live" and their files.
  for (const auto& [id, path] : {std::pair{"v2", v2}, {"w2", w2}}) {
    EXPECT_TRUE(library.is_linked("live", id)) << id;
    EXPECT_TRUE(fs::exists(library.file_of(path))) << id;
  }
}

TEST_F(Trash, PurgesRefuseAnUnusableStorageRootAndChangeNothing) {
  library.add_archive("gone", kEarlier);
  const auto own = library.add_document("gone", "own", {.trashed_at = kEarlier});
  library.add_archive("live");
  const auto loose = library.add_document("live", "loose", {.trashed_at = kEarlier});
  const testing::WorkingFolder in(library.data_dir());

  struct Case {
    std::string name;
    std::function<void(Db&, const std::string&)> purge;
    std::string action;
  };
  const Case cases[] = {
      {"purge_document", [](Db& db, const std::string& root) { purge_document(db, root, "loose"); },
       "purge"},
      {"purge_archive", [](Db& db, const std::string& root) { purge_archive(db, root, "gone"); },
       "purge"},
      {"empty_trash", [](Db& db, const std::string& root) { empty_trash(db, root); },
       "empty the trash"},
  };
  for (const auto& c : cases) {
    // Each purge is tried with an empty root and with the relative root "storage". The message
    // names which of the two was refused and ends with the case's action.
    for (const std::string root : {"", "storage"}) {
      SCOPED_TRACE(c.name + " with root \"" + root + "\"");
      try {
        c.purge(library.db(), root);
        // This is reached only if the purge returned without throwing.
        ADD_FAILURE() << "purged";
      } catch (const StorageRootRefused& e) {
        EXPECT_EQ(e.what(), (root.empty() ? "Storage root is not set; refusing to "
                                          : "Storage root is not an absolute path; refusing to ") +
                                c.action);
      }
      // After each refusal, the trashed archive, both documents and both files must all still be
      // there.
      EXPECT_TRUE(library.has_archive("gone"));
      EXPECT_TRUE(library.has_document("own"));
      EXPECT_TRUE(library.has_document("loose"));
      EXPECT_TRUE(fs::exists(library.file_of(own)));
      EXPECT_TRUE(fs::exists(library.file_of(loose)));
    }
  }
}

}  // namespace
}  // namespace kestrova::db
