/*
 * Tests copy_to_new_file, which copies into a new entry, creating its folders, and returns the
 * copy's size and SHA-256. Existing entries and sources that are not regular files are refused. It
 * also tests StagedCopy, which stages a copy in a folder and places it under a name. On drives
 * simulated with FatLikeDrive it reports the name kept, refuses names that are taken or not held,
 * and leaves nothing else.
 */
#include "utils/hashed_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/fat_like_drive.h"
#include "support/temp_dir.h"
#include "utils/file_hash.h"
#include "utils/kept_name.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// More than one buffer's worth, with no repeating block the hash could miss.
std::string sample_bytes() {
  std::string bytes;
  // i * 7919 mod 251 depends only on i mod 251, so the bytes repeat every 251 bytes. Since 251
  // does not divide 65,536, blocks a buffer apart still differ.
  for (int i = 0; i < 200'000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
  return bytes;
}

TEST(HashedCopy, CopiesIntoNewFoldersAndAnswersTheHashAndSizeOfTheCopy) {
  TempDir dir;
  const auto source = dir / "source.bin";
  write_file(source, sample_bytes());
  const auto destination = dir / "root" / "archive" / "copy.bin";

  // Neither root nor root/archive exists yet; the copy has to create them.
  const CopiedFile copied = copy_to_new_file(source, destination);

  EXPECT_EQ(read_file(destination), sample_bytes());
  EXPECT_EQ(copied.size_bytes, 200'000);
  // The returned hash must match a separate hash of the file that was written, not only of the
  // source.
  EXPECT_EQ(copied.sha256, hash_file_sha256(destination));
  EXPECT_EQ(read_file(source), sample_bytes());
}

TEST(HashedCopy, NeverWritesOverOrThroughAnExistingEntry) {
  TempDir dir;
  const auto source = dir / "source.bin";
  write_file(source, "new bytes");
  const auto target = dir / "target.bin";
  write_file(target, "old bytes");
  const auto file = dir / "file.bin";
  write_file(file, "old bytes");
  fs::create_directory(dir / "folder");
  // The link points at an existing file, so writing through it would change target.bin.
  fs::create_symlink(target, dir / "link");
  fs::create_symlink(dir / "nowhere.bin", dir / "dangling");

  // Each name is refused with EEXIST, whether it is a file, a folder, a link to a file or a
  // dangling link.
  for (const char* name : {"file.bin", "folder", "link", "dangling"}) {
    SCOPED_TRACE(name);
    try {
      copy_to_new_file(source, dir / name);
      ADD_FAILURE() << "an existing entry was written";
    } catch (const DestinationExists& e) {
      EXPECT_EQ(e.code, EEXIST);
    }
  }
  EXPECT_EQ(read_file(file), "old bytes");
  EXPECT_EQ(read_file(target), "old bytes");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  // Writing through the dangling link would have created nowhere.bin.
  EXPECT_FALSE(fs::exists(dir / "nowhere.bin"));
}

TEST(HashedCopy, UnreadableSourceLeavesNothingBehind) {
  TempDir dir;
  fs::create_directory(dir / "a folder");
  ASSERT_EQ(::mkfifo((dir / "a pipe").c_str(), 0600), 0);
  struct Case {
    std::string name;
    fs::path source;
    std::string want;
  };
  // A folder, a FIFO and /dev/zero each give the same "Not a regular file" message followed by
  // their path. A missing source gives the system text.
  const Case cases[] = {
      {"missing", dir / "missing.bin", "No such file or directory (os error 2)"},
      {"folder", dir / "a folder",
       "Not a regular file (a folder, pipe, device or socket is never read): " +
           (dir / "a folder").string()},
      // Opened the ordinary way, it would wait for a writer forever.
      {"FIFO without a writer", dir / "a pipe",
       "Not a regular file (a folder, pipe, device or socket is never read): " +
           (dir / "a pipe").string()},
      {"endless device", "/dev/zero",
       "Not a regular file (a folder, pipe, device or socket is never read): /dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own root folder that does not exist yet, so a leftover from one case
    // cannot hide another's.
    const auto destination = dir / ("root-" + c.name) / "copy.bin";
    try {
      copy_to_new_file(c.source, destination);
      ADD_FAILURE() << "an unreadable source was copied";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
    EXPECT_FALSE(fs::exists(destination));
  }
  // For a missing source, even the folder that would hold the copy is not created.
  EXPECT_FALSE(fs::exists(dir / "root-missing"));
}

// Drives with neither no-replace renames nor links (exFAT through FUSE, network
// shares), and drives whose rules also change or refuse names.
TEST(StagedCopy, PlacesOnADriveWithoutLinksNeverReplacingAndTellsTheNameKept) {
  TempDir dir;
  const auto source = dir / "source.bin";
  write_file(source, sample_bytes());
  const auto drive_folder = dir / "drive";
  fs::create_directories(drive_folder);
  struct Case {
    std::string name;
    testing::DriveRules rules;
    std::string kept;
  };
  // The rules vary per case. The default drive has neither no-replace renames nor links. One drive
  // renames without replacing, one drops "minutes." to "minutes", and one folds case but still
  // keeps "Été.pdf" as given.
  const Case cases[] = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", testing::DriveRules().with_no_replace_renames(), "report.pdf"},
      {"minutes.", testing::DriveRules().dropping_trailing_dots(), "minutes"},
      {"Été.pdf", testing::DriveRules().folding_case(), "Été.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new drive is made for each case, so its rules apply only to that case.
    const testing::FatLikeDrive drive(drive_folder, c.rules);
    const auto destination = drive_folder / c.name;
    {
      StagedCopy staged(source, drive_folder);
      // place_at returns the path the copy is actually kept under, which can differ from the one
      // asked for.
      EXPECT_EQ(staged.place_at(destination), drive_folder / c.kept);
      // The file at the kept name is the staged copy itself, compared by identity.
      EXPECT_EQ(regular_file_identity(drive_folder / c.kept), staged.identity());
    }
    EXPECT_EQ(read_file(drive_folder / c.kept), sample_bytes());

    // The name is taken now: a second copy is refused and the first stays.
    {
      write_file(dir / "other.bin", "other bytes");
      StagedCopy other(dir / "other.bin", drive_folder);
      // The second copy is refused because the name is taken, even where the drive kept it under a
      // changed form.
      EXPECT_THROW(other.place_at(destination), DestinationExists);
    }
    EXPECT_EQ(read_file(drive_folder / c.kept), sample_bytes());
    // Exactly one entry is left, so no staging file remains beside the placed copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(drive_folder), fs::directory_iterator()), 1);
    // Emptied so that the next case starts with a bare folder.
    fs::remove(drive_folder / c.kept);
  }
}

// A copy still open for its caller's flush (as an import's is) placed on the
// shares of a small office: its own name, its bytes, and nothing hidden beside it.
TEST(StagedCopy, PlacesOnNetworkSharesUnderItsOwnNameLeavingNothingHidden) {
  TempDir dir;
  const auto source = dir / "source.bin";
  write_file(source, sample_bytes());
  for (const auto& share : testing::network_shares()) {
    SCOPED_TRACE(share.name);
    const auto folder = dir / share.name;
    fs::create_directories(folder);
    const testing::FatLikeDrive drive(folder, share.rules);
    // With Flush::kByCaller the copy is left for the caller to flush. The test does so itself:
    // first the copy, then the folder entries for the placed name.
    StagedCopy staged(source, folder, StagedCopy::new_staging_name(), Flush::kByCaller);
    EXPECT_EQ(staged.place_at(folder / "scan.png"), folder / "scan.png");
    staged.flush_copy();
    staged.flush_entries(folder / "scan.png");
    EXPECT_EQ(read_file(folder / "scan.png"), sample_bytes());
    // One entry only, so nothing hidden is left beside the placed copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// Samba shows a name Windows cannot hold only mangled ("FACTUR~1"), and the
// name given then finds nothing: refused like a name the drive cannot hold,
// whether the copy was renamed or copied into place, and nothing stays.
TEST(StagedCopy, NameKeptOnlyMangledIsRefusedAndTakenAway) {
  TempDir dir;
  write_file(dir / "source.bin", "bytes");
  const auto folder = dir / "drive";
  fs::create_directories(folder);
  // The same rules are tried once without and once with no-replace renames.
  for (const auto& rules :
       {testing::DriveRules().mangling_windows_names(),
        testing::DriveRules().with_no_replace_renames().mangling_windows_names()}) {
    const testing::FatLikeDrive drive(folder, rules);
    // A trailing dot, the device names "con" and "aux", and a trailing space are each names the
    // drive shows only in mangled form.
    for (const std::string name : {"Facture.", "con.txt", "aux", "memo "}) {
      SCOPED_TRACE(name);
      StagedCopy staged(dir / "source.bin", folder);
      EXPECT_THROW(staged.place_at(folder / name), NameRefused);
      // After the refusal, nothing of this copy is left in the folder.
      EXPECT_FALSE(staged.left_behind());
    }
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(StagedCopy, NameTheDriveRefusesIsToldAndLeavesNothing) {
  TempDir dir;
  write_file(dir / "source.bin", "bytes");
  fs::create_directories(dir / "drive");
  // This drive has links but refuses any name containing ':'.
  const testing::FatLikeDrive drive(dir / "drive",
                                    testing::DriveRules().with_links().refusing(":"));
  {
    StagedCopy staged(dir / "source.bin", dir / "drive");
    EXPECT_THROW(staged.place_at(dir / "drive" / "a:b.pdf"), NameRefused);
  }
  // Once `staged` is destroyed after the refusal, its staging file is gone as well.
  EXPECT_TRUE(fs::is_empty(dir / "drive"));
}

}  // namespace
}  // namespace kestrova
