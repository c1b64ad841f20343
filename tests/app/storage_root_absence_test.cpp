// A storage root whose drive is not mounted, gone or left as an empty mount
// point: every command that writes under it, reads its files or backs it up
// answers one sentence, and none of them writes on the disk beneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/library_commands.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class AbsentStorageRoot : public ::testing::Test, protected testing::LibraryCommands {
 protected:
  AbsentStorageRoot() {
    library.add_archive("acme");
    relative = library.add_document("acme", "lease");
    write_file(library.data_dir() / "outside" / "invoice.pdf", "new bytes");
  }

  std::string outside(const std::string& name) const {
    return (library.data_dir() / "outside" / name).string();
  }

  void expect_every_command_waits_for_the_drive(bool mount_point_stays);

  std::string relative;
};

// Every command that would write under the root, take its files for gone or
// back it up refuses with the sentence while the drive is away, and nothing
// is written where the drive's files would be; once it is back, all works.
void AbsentStorageRoot::expect_every_command_waits_for_the_drive(bool mount_point_stays) {
  const std::string before = read_file(library.file_of(relative));
  const fs::path away = library.data_dir() / "unplugged";
  fs::rename(root(), away);
  // What an unmounted drive leaves: its empty folder, where the sidecar may
  // have made its hidden index folder since.
  if (mount_point_stays) fs::create_directories(fs::path(root()) / ".vectors");
  const auto nothing_written = [&] {
    if (!mount_point_stays) return !fs::exists(root());
    for (const auto& entry : fs::recursive_directory_iterator(root()))
      if (!entry.is_directory()) return false;
    return std::distance(fs::directory_iterator(root()), fs::directory_iterator()) == 1;
  };
  const std::string sentence =
      "The storage folder " + root() + " is not available: is its drive connected?";
  struct Case {
    std::string command;
    Json args;
  };
  const Case cases[] = {
      {"upload_document",
       {{"payload", {{"archiveId", "acme"}, {"sourcePath", outside("invoice.pdf")}}},
        {"storageRoot", root()}}},
      {"ingest_inbox_file", {{"sourcePath", outside("invoice.pdf")}, {"storageRoot", root()}}},
      {"assign_inbox_document",
       {{"documentId", "lease"}, {"archiveId", "acme"}, {"storageRoot", root()}}},
      {"restore_document_version", {{"versionId", "lease"}, {"storageRoot", root()}}},
      {"purge_document", {{"id", "lease"}, {"storageRoot", root()}}},
      {"purge_archive", {{"id", "acme"}, {"storageRoot", root()}}},
      {"empty_trash", {{"storageRoot", root()}}},
      {"export_archive",
       {{"archiveId", "acme"},
        {"documentIds", {"lease"}},
        {"outputPath", outside("acme.zip")},
        {"storageRoot", root()}}},
      {"create_backup", {{"destParent", outside("backups")}}},
      {"validate_storage_root", {{"path", root()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto result = call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, sentence);
    EXPECT_TRUE(nothing_written());
  }
  EXPECT_FALSE(fs::exists(outside("acme.zip")));
  EXPECT_FALSE(fs::exists(outside("backups")));
  EXPECT_TRUE(library.has_document("lease"));
  EXPECT_TRUE(library.has_archive("acme"));

  // Once the drive is back, the library is whole and works again.
  fs::remove_all(root());
  fs::rename(away, root());
  EXPECT_EQ(read_file(library.file_of(relative)), before);
  EXPECT_EQ(ok("validate_storage_root", {{"path", root()}}), true);
  ok("purge_document", {{"id", "lease"}, {"storageRoot", root()}});
  EXPECT_FALSE(fs::exists(library.file_of(relative)));
}

TEST_F(AbsentStorageRoot, EveryFileCommandAnswersTheSentenceAndNeverMakesTheRoot) {
  expect_every_command_waits_for_the_drive(/*mount_point_stays=*/false);
}

TEST_F(AbsentStorageRoot, EmptyMountPointOfADriveIsNotConnectedToo) {
  expect_every_command_waits_for_the_drive(/*mount_point_stays=*/true);
}

}  // namespace
}  // namespace kestrova
