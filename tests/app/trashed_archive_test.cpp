// An archive in the trash takes no file: every path that files one into an
// archive refuses it with one sentence, so that emptying the trash never
// destroys a document the user was shown as live.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "db/maintenance.h"
#include "support/library_commands.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::days_ago;
using testing::read_file;
using testing::write_file;

// The single refusal text. The loop compares each failed filing's error against all of it.
constexpr std::string_view kSentence = "This archive is in the trash: restore it first.";

class TrashedArchive : public ::testing::Test, protected testing::LibraryCommands {
 protected:
  std::string outside(const std::string& name) const {
    return (library.data_dir() / "outside" / name).string();
  }

  // Counts every entry under folder, subfolders as well as files, by walking it recursively. The
  // body only increments, so the entry itself is unused.
  std::size_t files_under(const fs::path& folder) const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder)) ++n;
    return n;
  }
};

TEST_F(TrashedArchive, EveryFilingPathRefusesItAndEmptyingTheTrashKeepsWhatWasLive) {
  library.add_archive("acme");
  library.add_archive("other");
  library.add_document("acme", "lease-v1");
  // lease-v2 points back at lease-v1, which gives restore_document_version an older version to
  // restore into acme.
  library.add_document("acme", "lease-v2", {.previous_version_id = "lease-v1", .version = 2});
  // The statement has no WHERE, so it renames every document row present at this point. That is
  // only the two acme versions, because kept is added afterwards.
  db::execute(library.db(), "UPDATE documents SET filename = 'lease.pdf'");
  const std::string kept = library.add_document("other", "kept");
  write_file(outside("invoice.pdf"), "an invoice filed too late");
  write_file(outside("bill.pdf"), "a bill waiting in the inbox");
  // The bill is ingested before acme is trashed. This makes unfiled a document in no archive,
  // which assign_inbox_document then tries to file into acme.
  const OrderedJson inbox =
      ok("ingest_inbox_file", {{"sourcePath", outside("bill.pdf")}, {"storageRoot", root()}});
  const std::string unfiled = inbox["id"];
  const std::string unfiled_path = inbox["relativePath"];
  // Trashing comes last in the setup, so every case below finds acme already in the trash.
  ok("trash_archive", {{"id", "acme"}});

  // ingest_file is the page's name for upload_document: both are tried.
  const Json upload = {{"payload", {{"archiveId", "acme"}, {"sourcePath", outside("invoice.pdf")}}},
                       {"storageRoot", root()}};
  const std::pair<std::string, Json> cases[] = {
      {"upload_document", upload},
      {"ingest_file", upload},
      {"assign_inbox_document",
       {{"documentId", unfiled}, {"archiveId", "acme"}, {"storageRoot", root()}}},
      {"restore_document_version", {{"versionId", "lease-v1"}, {"storageRoot", root()}}},
  };
  // After each refusal, acme still has its two links and two entries in its folder. No case leaves
  // a partial row or file for the next one.
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(command);
    const auto result = call(command, args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, kSentence);
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archive_documents WHERE archive_id = 'acme'"),
              "2");
    EXPECT_EQ(files_under(library.storage_root() / "acme"), 2u);
  }

  // Emptying must remove acme and its folder, yet leave the inbox document, the other archive's
  // document and the outside source file as they were.
  ok("empty_trash", {{"storageRoot", root()}});

  EXPECT_FALSE(library.has_archive("acme"));
  EXPECT_FALSE(fs::exists(library.storage_root() / "acme"));
  EXPECT_TRUE(library.has_document(unfiled));
  EXPECT_EQ(read_file(library.file_of(unfiled_path)), "a bill waiting in the inbox");
  EXPECT_TRUE(library.has_document("kept"));
  EXPECT_EQ(read_file(library.file_of(kept)), "bytes of kept");
  EXPECT_EQ(read_file(outside("invoice.pdf")), "an invoice filed too late");
}

// A library where a document was filed into an archive already in the trash,
// before such filing was refused: the user sees that document as live.
TEST(TrashedArchiveHoldingALiveDocument, NeitherEmptyingNorTheStartPurgeDestroysIt) {
  // Each case is one way of purging the trash, and both must spare a live document inside a
  // trashed archive.
  struct Case {
    std::string name;
    std::function<void(testing::LibraryCommands&)> purge;
  };
  const Case cases[] = {
      {"emptying the trash",
       [](testing::LibraryCommands& lib) {
         EXPECT_EQ(lib.ok("empty_trash", {{"storageRoot", lib.root()}}), 1);
       }},
      {"the purge at start",
       [](testing::LibraryCommands& lib) {
         // The start purge is called directly on the library's connection and data folder, not
         // through the command table.
         db::run_startup_maintenance(lib.library.db(), lib.library.data_dir());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh LibraryCommands, so the first purge never hands the second an already
    // emptied library.
    testing::LibraryCommands lib;
    // The archive is added with days_ago(40). The trashed_at check below shows the archive is
    // still in the trash after the purge.
    lib.library.add_archive("old", days_ago(40));
    const std::string live = lib.library.add_document("old", "filed-late");
    const std::string trashed =
        lib.library.add_document("old", "trashed-with", {.trashed_at = days_ago(40)});

    c.purge(lib);

    EXPECT_TRUE(lib.library.has_document("filed-late"));
    EXPECT_EQ(read_file(lib.library.file_of(live)), "bytes of filed-late");
    EXPECT_FALSE(lib.library.has_document("trashed-with"));
    EXPECT_FALSE(fs::exists(lib.library.file_of(trashed)));
    // Kept in the trash with the document, for the user to restore.
    EXPECT_EQ(lib.library.scalar("SELECT trashed_at IS NOT NULL FROM archives WHERE id = 'old'"),
              "1");
    // The link to filed-late survives the purge. Restoring the archive therefore brings the
    // document back, counted as 1 below.
    EXPECT_TRUE(lib.library.is_linked("old", "filed-late"));
    lib.ok("restore_archive", {{"id", "old"}});
    EXPECT_EQ(lib.ok("count_documents", {{"archiveId", "old"}}), 1);
  }
}

}  // namespace
}  // namespace kestrova
