/*
 * Exercises the trash commands against a library seeded through LibraryCommands. It covers moving
 * documents and archives to the trash, listing and counting what is there, restoring, and removing
 * for good with purge or empty_trash. Purge and empty_trash take a storageRoot, and the tests
 * check that the stored file goes along with the rows. The last test covers version chains, where
 * a trashed older version is named by a live newer one.
 */
#include "commands/trash_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::keys_of;
using testing::LibraryCommands;

class TrashCommands : public ::testing::Test, public LibraryCommands {};

TEST_F(TrashCommands, TrashRestoreAndPurgeByName) {
  library.add_archive("a");
  const auto path = library.add_document("a", "d");
  library.add_document("a", "e");

  // e is trashed on its own first; trash_archive then answers ["d"], without e.
  EXPECT_EQ(ok("trash_document", {{"id", "e"}}), nullptr);
  EXPECT_EQ(ok("trash_archive", {{"id", "a"}}), OrderedJson::array({"d"}));

  const OrderedJson documents = ok("list_trashed_documents", Json::object());
  ASSERT_EQ(documents.size(), 2u);
  // Both trashed documents are listed; keys_of checks the member order of each entry, and
  // archiveNames lists the archives the document is linked to.
  EXPECT_EQ(keys_of(documents[0]), (std::vector<std::string>{"id", "filename", "title", "sizeBytes",
                                                             "trashedAt", "archiveNames"}));
  EXPECT_EQ(documents[0]["archiveNames"], OrderedJson::array({"a"}));
  const OrderedJson archives = ok("list_trashed_archives", Json::object());
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(keys_of(archives[0]),
            (std::vector<std::string>{"id", "name", "archiveType", "trashedAt", "fileCount"}));
  // fileCount is 2, counting both d and e.
  EXPECT_EQ(archives[0]["fileCount"], 2);
  // Comparing dump output checks member order as well as the counts.
  EXPECT_EQ(ok("get_trash_stats", Json::object()).dump(),
            R"({"documentCount":2,"archiveCount":1,"totalBytes":0})");

  // Restoring the archive answers two entries, restore_document on d still answers null, and the
  // trash then holds no documents.
  const OrderedJson restored = ok("restore_archive", {{"id", "a"}});
  EXPECT_EQ(restored.size(), 2u);
  EXPECT_EQ(ok("restore_document", {{"id", "d"}}), nullptr);
  EXPECT_EQ(ok("get_trash_stats", Json::object())["documentCount"], 0);

  // Purging d deletes its file under root(); purging the archive afterwards also removes e, which
  // was linked only to it.
  EXPECT_EQ(ok("purge_document", {{"id", "d"}, {"storageRoot", root()}}), nullptr);
  EXPECT_FALSE(fs::exists(library.file_of(path)));
  EXPECT_EQ(ok("purge_archive", {{"id", "a"}, {"storageRoot", root()}}), nullptr);
  EXPECT_FALSE(library.has_archive("a"));
  EXPECT_FALSE(library.has_document("e"));
}

// An empty storageRoot is refused before anything is deleted, while leaving the key out fails
// argument parsing with a different message.
TEST_F(TrashCommands, EmptyTrashAnswersTheCountAndNeedsAStorageRoot) {
  library.add_archive("gone", "2024-01-01T00:00:00+00:00");
  const auto path = library.add_document("gone", "d", {.trashed_at = "2024-01-01T00:00:00+00:00"});

  const auto refused = call("empty_trash", {{"storageRoot", ""}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Storage root is not set; refusing to empty the trash");
  EXPECT_TRUE(library.has_archive("gone"));
  EXPECT_TRUE(fs::exists(library.file_of(path)));

  const auto missing = call("purge_archive", {{"id", "gone"}});
  EXPECT_EQ(missing.error,
            "invalid args `storageRoot` for command `purge_archive`: command purge_archive missing "
            "required key storageRoot");

  // Answers 1 here, matching the one trashed document, which is removed along with its file.
  EXPECT_EQ(ok("empty_trash", {{"storageRoot", root()}}), 1);
  EXPECT_FALSE(library.has_document("d"));
  EXPECT_FALSE(fs::exists(library.file_of(path)));
}

// A trashed older version while its newer version lives: purging it and
// emptying the trash both take it, and the newer version stays current.
TEST_F(TrashCommands, TrashedVersionNamedByALiveOneLeavesTheTrash) {
  const std::string trashed = "2024-01-01T00:00:00+00:00";
  library.add_archive("a");
  const auto v1 = library.add_document("a", "v1", {.trashed_at = trashed});
  const auto v2 = library.add_document("a", "v2", {.previous_version_id = "v1"});
  const auto w1 = library.add_document("a", "w1", {.trashed_at = trashed});
  library.add_document("a", "w2", {.previous_version_id = "w1"});

  // v1 is purged even though v2 names it as its previous version.
  EXPECT_EQ(ok("purge_document", {{"id", "v1"}, {"storageRoot", root()}}), nullptr);
  EXPECT_FALSE(library.has_document("v1"));
  EXPECT_FALSE(fs::exists(library.file_of(v1)));

  // w1 is the only entry left in the trash, so the answer is 1; the stats that follow show the
  // trash empty.
  EXPECT_EQ(ok("empty_trash", {{"storageRoot", root()}}), 1);
  EXPECT_FALSE(library.has_document("w1"));
  EXPECT_FALSE(fs::exists(library.file_of(w1)));
  EXPECT_EQ(ok("get_trash_stats", Json::object()).dump(),
            R"({"documentCount":0,"archiveCount":0,"totalBytes":0})");

  EXPECT_TRUE(fs::exists(library.file_of(v2)));
  // v2 and w2 stay live, and v2's version list has a single entry once v1 is gone.
  EXPECT_EQ(ok("count_documents", {{"archiveId", "a"}}), 2);
  EXPECT_EQ(ok("list_document_versions", {{"id", "v2"}}).size(), 1u);
}

}  // namespace
}  // namespace kestrova::commands
