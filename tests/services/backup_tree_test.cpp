/*
 * Exercises copy_dir_recursive, which copies a storage folder into a backup folder and appends one
 * ManifestEntry per copied file with its prefixed path, SHA-256 and size. The fixture copies
 * dir/storage into dir/files under the prefix files. The cases cover what is left out (folders
 * named .vectors, links and pipes) and kept permission bits. They also cover drives that refuse
 * fchmod or cannot hold a name, names that are not UTF-8, and a storage root reached through a
 * link.
 */
#include "services/backup_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "support/fat_like_drive.h"
#include "support/folder_entries.h"
#include "support/sha256_text.h"
#include "support/temp_dir.h"
#include "support/thrown_text.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::entries_under;
using testing::read_file;
using testing::sha256_of;
using testing::TempDir;
using testing::write_file;

class BackupTree : public ::testing::Test {
 protected:
  // Entries are sorted by path so the comparisons do not depend on the order in which the walk
  // visits files.
  std::vector<ManifestEntry> copy() {
    fs::create_directory(dest);
    std::vector<ManifestEntry> copied;
    copy_dir_recursive(source, dest, "files", copied);
    std::sort(copied.begin(), copied.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return copied;
  }

  TempDir dir;
  fs::path source = dir / "storage";
  fs::path dest = dir / "files";
};

// Only folders named .vectors are skipped, at any depth; files named .vectors or .vectors.txt are
// copied. Acme/deep/link-to-folder points back at Acme and would loop if followed.
TEST_F(BackupTree, CopiesFoldersAndFilesButNoIndexLinkOrPipe) {
  struct File {
    std::string path;
    std::string bytes;
  };
  const std::vector<File> kept = {
      {"top.pdf", "top"},
      {"Acme/contract.pdf", std::string(3 << 20, 'c')},  // several buffers long
      {"Acme/deep/er/notes.txt", ""},
      {"Acme/.vectors.txt", "a file, not the index"},
      {"Dupont/.vectors", "a file named like the index"},
  };
  for (const auto& f : kept) write_file(source / f.path, f.bytes);
  for (const char* index : {".vectors/index.bin", "Acme/.vectors/a.bin", "Acme/deep/.vectors/b",
                            "Dupont/x/.vectors/c/d"})
    write_file(source / index, "index");
  fs::create_directories(source / "empty" / "inner");
  fs::create_symlink(source / "top.pdf", source / "link-to-file");
  fs::create_symlink(source / "Acme", source / "Acme" / "deep" / "link-to-folder");
  fs::create_symlink(dir / "nowhere", source / "dangling");
  // Opening this pipe for reading would block with no writer, so it has to be skipped, not read.
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);

  const auto copied = copy();

  std::vector<ManifestEntry> want;
  for (const auto& f : kept)
    want.push_back({"files/" + f.path, sha256_of(f.bytes), f.bytes.size()});
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(copied.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(copied[i].path, want[i].path);
    EXPECT_EQ(copied[i].sha256, want[i].sha256);
    EXPECT_EQ(copied[i].size, want[i].size);
    // substr(6) drops the six-byte files/ prefix to get the path under each folder.
    EXPECT_EQ(read_file(dest / want[i].path.substr(6)), read_file(source / want[i].path.substr(6)));
  }
  // Empty folders are recreated, and no index folder, link or pipe appears at the destination.
  EXPECT_EQ(
      entries_under(dest),
      (std::set<std::string>{"top.pdf", "Acme", "Acme/contract.pdf", "Acme/deep", "Acme/deep/er",
                             "Acme/deep/er/notes.txt", "Acme/.vectors.txt", "Dupont",
                             "Dupont/.vectors", "Dupont/x", "empty", "empty/inner"}));
}

TEST_F(BackupTree, KeepsPermissionBits) {
  write_file(source / "run.sh", "#!/bin/sh\n");
  write_file(source / "private.pdf", "p");
  fs::permissions(source / "run.sh", static_cast<fs::perms>(0751));
  fs::permissions(source / "private.pdf", static_cast<fs::perms>(0600));
  copy();
  EXPECT_EQ(fs::status(dest / "run.sh").permissions(), static_cast<fs::perms>(0751));
  EXPECT_EQ(fs::status(dest / "private.pdf").permissions(), static_cast<fs::perms>(0600));
}

// GNOME's SMB mounts refuse fchmod (others answer EPERM): such a drive keeps
// no modes, and the backup still takes every file with its bytes.
TEST_F(BackupTree, DriveThatKeepsNoModesTakesEveryFile) {
  // Each pass starts with a fresh destination on a drive that refuses fchmod with this error.
  for (const int refusal : {EOPNOTSUPP, EPERM}) {
    SCOPED_TRACE(refusal);
    write_file(source / "Acme/lease.pdf", "lease");
    fs::remove_all(dest);
    testing::FatLikeDrive drive(dest, testing::DriveRules().refusing_fchmod(refusal));
    const auto copied = copy();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].path, "files/Acme/lease.pdf");
    EXPECT_EQ(read_file(dest / "Acme/lease.pdf"), "lease");
  }
}

// The lone byte 0xE9 is not valid UTF-8: the file keeps its raw name on disk, while the manifest
// path holds U+FFFD, bytes EF BF BD.
TEST_F(BackupTree, NameThatIsNotUtf8IsCopiedAndListedWithAReplacementCharacter) {
  write_file(source / "caf\xE9.pdf", "latin-1 name");
  const auto copied = copy();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].path, "files/caf\xEF\xBF\xBD.pdf");
  EXPECT_EQ(read_file(dest / "caf\xE9.pdf"), "latin-1 name");
}

// The root given is a link to storage and is followed, unlike the links inside the tree that the
// first test sees skipped.
TEST_F(BackupTree, StorageRootReachedThroughALinkIsCopied) {
  write_file(source / "a.pdf", "a");
  fs::create_symlink(source, dir / "root-link");
  fs::create_directory(dest);
  std::vector<ManifestEntry> copied;
  copy_dir_recursive(dir / "root-link", dest, "files", copied);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(read_file(dest / "a.pdf"), "a");
}

// A backup drive of the FAT kind: a name it cannot hold, or takes for
// another file's, stops the copy with the file named.
TEST_F(BackupTree, NameTheBackupDriveCannotTellOrHoldIsNamedWithTheFile) {
  struct Case {
    std::string name;
    testing::DriveRules rules;
    std::vector<std::string> files;
    std::string want;
  };
  // The first drive refuses the character :, and the second folds Été and ÉTÉ into one name.
  const Case cases[] = {
      {"refused character",
       testing::DriveRules().refusing(":"),
       {"Acme/a:b.pdf"},
       "Cannot back up files/Acme/a:b.pdf: the backup drive cannot hold that name. Choose a "
       "drive that can (FAT and exFAT drives cannot)."},
      {"folded case",
       testing::DriveRules().folding_case(),
       {"Acme/Été.pdf", "Acme/ÉTÉ.pdf"},
       "the backup drive takes its name for another file's. Choose a drive that tells them "
       "apart (FAT and exFAT drives do not)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& file : c.files) write_file(source / file, file);
    testing::FatLikeDrive drive(dest, c.rules);
    const std::string error = testing::error_of([&] { copy(); });
    EXPECT_TRUE(error.ends_with(c.want)) << error;
    // Which of the two folded names is reported depends on copy order, so only the folder prefix
    // is checked.
    EXPECT_TRUE(error.starts_with("Cannot back up files/Acme/")) << error;
    // Both trees are cleared so the next case starts empty.
    fs::remove_all(source);
    fs::remove_all(dest);
  }
}

}  // namespace
}  // namespace kestrova::services
