/*
 * Tests the purge queries against a TestLibrary fixture that has a real database and a storage
 * folder. Purging one document or a whole archive must remove its rows, index entries, links,
 * jobs, files and folders together. It must leave alone anything outside a usable storage root and
 * any file that is no longer the purged one. A purge that is cut short leaves a purge_removals
 * row, and finish_interrupted_purges replays those rows at start. The tests fake the kill by
 * writing that row by hand or by purging under a PurgeRemovalHold, then change the file before
 * replaying. A refusing trigger or an absent storage drive must leave every row and file in place.
 */
#include "db/queries/purge_queries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/purge_removal_hold.h"
#include "support/fat_like_drive.h"
#include "support/test_library.h"
#include "support/thrown_text.h"
#include "utils/file_hash.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::DocumentOptions;
using testing::read_file;
using testing::TempDir;
using testing::TestLibrary;
using testing::WorkingFolder;
using testing::write_file;

class Purge : public ::testing::Test {
 protected:
  // The storage root as a string, the form the purge functions take it in.
  std::string root() const { return library.storage_root().string(); }

  // Checks all three traces of a document: its documents row, its full-text row and its file under
  // the storage root. The trace names the id, so a failure inside a loop shows which document it
  // was.
  void expect_document_gone(const std::string& id, const std::string& relative_path) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(library.has_document(id));
    EXPECT_FALSE(library.has_fts_row(id));
    EXPECT_FALSE(fs::exists(library.file_of(relative_path)));
  }

  // The reverse of expect_document_gone, for neighbours that a purge must not reach.
  void expect_document_kept(const std::string& id, const std::string& relative_path) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(library.has_document(id));
    EXPECT_TRUE(library.has_fts_row(id));
    EXPECT_TRUE(fs::exists(library.file_of(relative_path)));
  }

  TestLibrary library;
};

// One purge removes the document's row, its full-text row, its archive link, its processing jobs
// and its file, but not its archive. The purge_removals count of 0 shows that a purge that runs to
// the end leaves no removal record behind.
TEST_F(Purge, DocumentGoesWithItsIndexRowLinksJobsAndFile) {
  library.add_archive("a");
  const auto path = library.add_document("a", "d");
  // A job row with a document_id of 'd', so the count below can show that jobs go with the
  // document.
  execute(library.db(),
          "INSERT INTO processing_jobs (id, document_id, job_type, created_at, updated_at) "
          "VALUES ('j', 'd', 'ocr', 'x', 'x')");

  purge_document_file_and_row(library.db(), root(), "d", path);

  expect_document_gone("d", path);
  EXPECT_FALSE(library.is_linked("a", "d"));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM processing_jobs"), "0");
  EXPECT_TRUE(library.has_archive("a"));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "0");
}

// The state a kill leaves between a purge's commit and its file's removal:
// the rows gone, the removal recorded with the file's identity.
TEST_F(Purge, StartFinishesAPurgeCutBeforeItsFileWentAndTouchesNoOtherFile) {
  struct Case {
    const char* name;
    // Runs after the rows are gone and the removal is recorded, and stands in for whatever
    // happened to the file before the restart.
    std::function<void(const fs::path& file)> after_the_kill;
    // Whether finish_interrupted_purges must leave the file at the path.
    bool file_stays;
  };
  const Case cases[] = {
      {"file still there", [](const fs::path&) {}, false},
      {"file already gone", [](const fs::path& file) { fs::remove(file); }, false},
      {"another file under its name",
       [](const fs::path& file) {
         // Made before the old one goes, so it cannot take the old inode's number.
         write_file(fs::path(file).concat(".new"), "a new file, not the purged one");
         fs::rename(fs::path(file).concat(".new"), file);
       },
       true},
      {"a document took its name",
       [&](const fs::path&) {
         // A new documents row whose relative path is the purged file's path. The replay must then
         // keep the file, because a live document owns it.
         execute(library.db(),
                 "INSERT INTO documents (id, filename, relative_path, file_type, size_bytes, "
                 "file_hash, uploaded_at) VALUES ('new', 'd.pdf', 'a/d.pdf', 'pdf', 0, 'h', 'x')");
       },
       true},
  };
  library.add_archive("a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto relative = library.add_document("a", "d");
    const fs::path file = library.file_of(relative);
    // lstat gives the device, inode and size written into the record, next to the SHA-256 of the
    // bytes. Together these are the identity that the replay compares with whatever is found at
    // the path.
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    // Removes only the rows, which leaves the file on disk as a kill after the commit would.
    delete_document_rows(library.db(), "d");
    execute(library.db(),
            "INSERT INTO purge_removals (id, path, device, inode, size_bytes, file_hash, "
            "recorded_at) VALUES ('r', ?1, ?2, ?3, ?4, ?5, 'x')",
            file.string(), static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size), hash_file_sha256(file));
    c.after_the_kill(file);

    finish_interrupted_purges(library.db());

    // In the "file already gone" case there is nothing to remove, and the replay must still clear
    // its record rather than fail.
    EXPECT_EQ(fs::exists(file), c.file_stays);
    // Every case, whether it removed the file or kept it, must leave no record to replay again.
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "0");
    // Clears the 'new' row from the fourth case so the next case's document can reuse the path.
    execute(library.db(), "DELETE FROM documents");
    fs::remove(file);
  }
}

// A purge cut before its file went, on every kind of drive: the start removes
// the purged file and leaves alone a file of other bytes under its name, which
// a FUSE drive without inode numbers of its own gives the purged file's number.
TEST_F(Purge, StartRemovesThePurgedFileAndNoFileOfOtherBytesUnderItsName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> after_the_kill;
    bool file_stays;
  };
  const Case cases[] = {
      {"the purged file", [](const fs::path&) {}, false},
      {"a file of other bytes given its name",
       [](const fs::path& file) {
         write_file(fs::path(file).concat(".new"), "a scan imported later");
         fs::rename(fs::path(file).concat(".new"), file);
       },
       true},
      {"the purged file rewritten with other bytes",
       [](const fs::path& file) { write_file(file, "bytes written since"); }, true},
  };
  library.add_archive("a");
  for (const auto& drive : testing::system_disk_and_network_shares()) {
    // When the drive has rules, a FatLikeDrive is laid over the storage root for this drive's
    // cases only. The optional is destroyed at the end of each outer iteration.
    std::optional<testing::FatLikeDrive> fake;
    if (drive.rules) fake.emplace(library.storage_root(), *drive.rules);
    for (const auto& c : cases) {
      SCOPED_TRACE(drive.name + ", " + c.name);
      const auto relative = library.add_document("a", "d");
      const fs::path file = library.file_of(relative);
      {
        // While this hold lives, the purge commits its rows and its removal record but leaves the
        // file. Leaving the scope therefore yields the same state a kill would.
        const PurgeRemovalHold held_as_by_a_kill;
        purge_document_file_and_row(library.db(), root(), "d", relative);
      }
      c.after_the_kill(file);
      const std::string bytes_after_the_kill = c.file_stays ? read_file(file) : "";

      // The replay returns how many files it removed: 1 when the purged file was still there, 0
      // when the name holds other bytes.
      EXPECT_EQ(finish_interrupted_purges(library.db()), c.file_stays ? 0u : 1u);

      EXPECT_EQ(fs::exists(file), c.file_stays);
      if (c.file_stays) {
        EXPECT_EQ(read_file(file), bytes_after_the_kill);
      }
      EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM purge_removals"), "0");
      fs::remove(file);
    }
  }
}

// Purging a middle version points the next version at the one before it. Purging the oldest
// version leaves the chain with no previous version, shown as 'none' through COALESCE.
TEST_F(Purge, VersionNamedByANewerOneGoesAndTheChainSkipsIt) {
  library.add_archive("a");
  const auto v1 = library.add_document("a", "v1");
  const auto v2 = library.add_document("a", "v2", {.previous_version_id = "v1"});
  const auto v3 = library.add_document("a", "v3", {.previous_version_id = "v2"});
  const auto previous_of_v3 = [&] {
    return library.scalar(
        "SELECT COALESCE(previous_version_id, 'none') FROM documents "
        "WHERE id = 'v3'");
  };

  // Purging v2 turns v1 <- v2 <- v3 into v1 <- v3.
  purge_document_file_and_row(library.db(), root(), "v2", v2);
  expect_document_gone("v2", v2);
  EXPECT_EQ(previous_of_v3(), "v1");
  expect_document_kept("v1", v1);
  expect_document_kept("v3", v3);

  purge_document_file_and_row(library.db(), root(), "v1", v1);
  expect_document_gone("v1", v1);
  EXPECT_EQ(previous_of_v3(), "none");
  expect_document_kept("v3", v3);
}

TEST_F(Purge, RefusedRowKeepsItsIndexFileAndVersionLink) {
  library.add_archive("a");
  const auto v1 = library.add_document("a", "v1");
  library.add_document("a", "v2", {.previous_version_id = "v1"});
  // A TEMP trigger that aborts only the delete of v1, so the purge fails partway through its
  // transaction.
  execute(library.db(),
          "CREATE TEMP TRIGGER refuse_v1 BEFORE DELETE ON documents WHEN old.id = 'v1' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  // The purge throws DbError, and the checks after it show that nothing it did before the refused
  // delete stayed: the full-text row, the file, the archive link and v2's link to v1 are all kept.
  EXPECT_THROW(purge_document_file_and_row(library.db(), root(), "v1", v1), DbError);
  expect_document_kept("v1", v1);
  EXPECT_TRUE(library.is_linked("a", "v1"));
  EXPECT_EQ(library.scalar("SELECT previous_version_id FROM documents WHERE id = 'v2'"), "v1");
}

TEST_F(Purge, DocumentFileOutsideAUsableRootIsNeverTouched) {
  // With the working folder set to this temporary directory, a relative or empty root would
  // resolve into it. The bystander files are placed there.
  TempDir working;
  const WorkingFolder in(working.path());
  struct Case {
    std::string name;
    std::string root;
    std::string relative_path;
    // The file that a careless join of root and relative path would delete.
    fs::path bystander;  // the file that path would reach if it were followed
  };
  const Case cases[] = {
      {"empty root", "", "a/d0.pdf", working / "a/d0.pdf"},
      {"relative root", "storage", "a/d1.pdf", working / "storage/a/d1.pdf"},
      {"path that climbs out", root(), "../d2.pdf", library.data_dir() / "d2.pdf"},
      {"absolute path", root(), (working / "d3.pdf").string(), working / "d3.pdf"},
      {"folder linked out of the root", root(), "out/d4.pdf", working / "d4.pdf"},
  };
  library.add_archive("a");
  // A symlink named "out" inside the storage root that points at the working directory, for the
  // case whose path runs through it.
  fs::create_directory_symlink(working.path(), library.file_of("out"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own document id, built from the case name, in the same archive.
    const std::string id = "doc-" + c.name;
    library.add_document("a", id);
    write_file(c.bystander, "not the library's");

    purge_document_file_and_row(library.db(), c.root, id, c.relative_path);

    // The row is removed even though the file is refused. Only the file outside the root is left
    // alone.
    EXPECT_FALSE(library.has_document(id));
    EXPECT_TRUE(fs::exists(c.bystander));
  }
}

TEST_F(Purge, AbsentRootKeepsEveryRowUntilItsDriveIsBack) {
  library.add_archive("a");
  const std::string relative = library.add_document("a", "d");
  // Moving the storage root away stands in for a drive that has been unplugged.
  const fs::path away = library.data_dir() / "unplugged";
  fs::rename(root(), away);
  const std::string sentence =
      "The storage folder " + root() + " is not available: is its drive connected?";
  // Both the one-document purge and the whole-archive purge must refuse with the same sentence
  // before they touch any row.
  EXPECT_EQ(
      testing::error_of([&] { purge_document_file_and_row(library.db(), root(), "d", relative); }),
      sentence);
  EXPECT_EQ(testing::error_of([&] { purge_archive_with_documents(library.db(), root(), "a"); }),
            sentence);
  // The refused purges must not create the storage folder again at the old path.
  EXPECT_FALSE(fs::exists(root()));
  fs::rename(away, root());
  expect_document_kept("d", relative);
  EXPECT_TRUE(library.has_archive("a"));
}

// With an empty root, an archive purge removes the archive and document rows. It touches neither
// the file nor the folder that the working directory holds under the same relative names.
TEST_F(Purge, ArchiveWithEmptyRootRemovesRowsAndNoFileOrFolder) {
  TempDir working;
  const WorkingFolder in(working.path());
  library.add_archive("full");
  library.add_document("full", "d");
  library.add_archive("empty");
  write_file(working / "full/d.pdf", "not the library's");
  fs::create_directories(working / "empty");

  purge_archive_with_documents(library.db(), "", "full");
  purge_archive_with_documents(library.db(), "", "empty");

  EXPECT_FALSE(library.has_archive("full"));
  EXPECT_FALSE(library.has_archive("empty"));
  EXPECT_FALSE(library.has_document("d"));
  EXPECT_TRUE(fs::exists(working / "full/d.pdf"));
  EXPECT_TRUE(fs::is_directory(working / "empty"));
}

// The archive's folder still holds a file that no document owns, so the folder stays after the
// purge and so does that file.
TEST_F(Purge, ArchiveFolderThatStillHoldsFilesStays) {
  library.add_archive("a");
  const auto path = library.add_document("a", "d");
  write_file(library.storage_root() / "a/notes.txt", "left by the user");

  purge_archive_with_documents(library.db(), root(), "a");

  EXPECT_FALSE(library.has_archive("a"));
  expect_document_gone("d", path);
  EXPECT_TRUE(fs::exists(library.storage_root() / "a/notes.txt"));
}

TEST_F(Purge, ArchiveTakesAWholeChainOfVersions) {
  // The selection comes back in key order; either order must purge the whole chain.
  struct Case {
    std::string_view name;
    // Ids in version order. Each document names the one before it as its previous version.
    std::vector<std::string> oldest_to_newest;
  };
  const Case cases[] = {
      {"ids sort oldest first", {"a-v1", "b-v2", "c-v3"}},
      {"ids sort newest first", {"z-v1", "y-v2", "x-v3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate archive per case, named after its oldest id, so both cases share one library.
    const std::string archive = "archive-" + c.oldest_to_newest[0];
    library.add_archive(archive);
    std::vector<std::string> paths;
    std::optional<std::string> previous;
    for (const auto& id : c.oldest_to_newest) {
      paths.push_back(library.add_document(archive, id, {.previous_version_id = previous}));
      previous = id;
    }

    purge_archive_with_documents(library.db(), root(), archive);

    EXPECT_FALSE(library.has_archive(archive));
    for (std::size_t i = 0; i < paths.size(); ++i) {
      expect_document_gone(c.oldest_to_newest[i], paths[i]);
    }
    // Once every document file is gone, the archive's own folder is removed too.
    EXPECT_FALSE(fs::exists(library.storage_root() / archive));
  }
}

// Purging the archive that holds v1 removes v1, even though v2 in another archive builds on it. v2
// stays, with its previous version cleared.
TEST_F(Purge, ArchiveTakesAnOlderVersionThatAnotherArchiveBuildsOnAndKeepsTheNewer) {
  library.add_archive("old");
  library.add_archive("live");
  const auto v1 = library.add_document("old", "v1");
  const auto v2 = library.add_document("live", "v2", {.previous_version_id = "v1"});

  purge_archive_with_documents(library.db(), root(), "old");

  EXPECT_FALSE(library.has_archive("old"));
  expect_document_gone("v1", v1);
  expect_document_kept("v2", v2);
  EXPECT_EQ(library.scalar("SELECT COALESCE(previous_version_id, 'none') FROM documents"), "none");
  EXPECT_FALSE(fs::exists(library.storage_root() / "old"));
}

}  // namespace
}  // namespace kestrova::db
