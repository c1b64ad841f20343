/*
 * Tests MovedFile, which moves a file when it is constructed. commit() keeps the move; destruction
 * without commit puts the file back. The cases cover taken destinations, a simulated drive without
 * links where the file is copied, a newcomer at the old name, a missing source, and a move across
 * file systems.
 */
#include "utils/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/fat_like_drive.h"
#include "support/temp_dir.h"
#include "utils/hashed_copy.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class FileMove : public ::testing::Test {
 protected:
  FileMove() { write_file(source, "ours"); }

  TempDir dir;
  // Members are initialised in declaration order, so `dir` exists before this path is built from
  // it.
  const fs::path source = dir / "inbox/scan.pdf";
  const fs::path destination = dir / "archive/sub/scan.pdf";
};

TEST_F(FileMove, CommittedMoveStaysAndUncommittedMoveGoesBack) {
  {
    // Left uncommitted, the move is undone when `moved` leaves this scope.
    MovedFile moved(source, destination);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(read_file(destination), "ours");
  }
  EXPECT_EQ(read_file(source), "ours");
  EXPECT_FALSE(fs::exists(destination));

  MovedFile moved(source, destination);
  moved.commit();
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(destination), "ours");
}

TEST_F(FileMove, ExistingDestinationIsNeverReplaced) {
  struct Case {
    std::string name;
    std::function<void()> make_entry;
  };
  const Case cases[] = {
      {"file", [&] { write_file(destination, "theirs"); }},
      {"dangling link", [&] { fs::create_symlink(dir / "nowhere", destination); }},
      {"folder", [&] { fs::create_directories(destination); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case needs archive/sub to exist. Later cases find it already made, because only
    // the entry itself is removed at the end of each pass.
    fs::create_directories(destination.parent_path());
    c.make_entry();
    // The entry's own kind is recorded: file, symlink or folder, never a link's target. The check
    // after the refusal can then see that it was not replaced.
    const auto kind = fs::symlink_status(destination).type();
    EXPECT_THROW(MovedFile(source, destination), DestinationExists);
    EXPECT_EQ(read_file(source), "ours");
    EXPECT_EQ(fs::symlink_status(destination).type(), kind);
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    fs::remove_all(destination);
  }
}

// Where the drive has neither no-replace renames nor links, the file is
// copied; the source goes only at commit, and the name the drive kept is told.
TEST_F(FileMove, OnADriveWithoutLinksTheSourceGoesOnlyAtCommit) {
  // For the rest of the test, the drive under `dir` follows the rule that a trailing dot is
  // dropped from names.
  const testing::FatLikeDrive drive(dir.path(), testing::DriveRules().dropping_trailing_dots());
  const fs::path dotted = dir / "archive/sub/scan.";
  {
    MovedFile moved(source, dotted);
    // The name the drive actually kept, "scan", is reported rather than the "scan." that was asked
    // for.
    EXPECT_EQ(moved.destination(), dir / "archive/sub/scan");
    EXPECT_EQ(read_file(dir / "archive/sub/scan"), "ours");
    // In this copy mode the source remains until commit.
    EXPECT_EQ(read_file(source), "ours");
  }
  EXPECT_FALSE(fs::exists(dir / "archive/sub/scan"));
  MovedFile moved(source, dotted);
  moved.commit();
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(dir / "archive/sub/scan"), "ours");
}

TEST_F(FileMove, PuttingBackNeverReplacesWhatTookTheOldName) {
  {
    MovedFile moved(source, destination);
    // A newcomer takes the source name while the file is away. When the move is undone, the
    // newcomer is kept and the file stays at the destination.
    write_file(source, "newcomer");
  }
  EXPECT_EQ(read_file(source), "newcomer");
  EXPECT_EQ(read_file(destination), "ours");
}

TEST_F(FileMove, MissingSourceAnswersTheSystemMessage) {
  try {
    MovedFile moved(dir / "inbox/missing.pdf", destination);
    FAIL() << "moved a missing file";
  } catch (const IoError& e) {
    EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
  }
  EXPECT_FALSE(fs::exists(destination));
}

// A folder on another file system than the temporary folder, when the
// machine has one (/dev/shm is usually a tmpfs).
std::optional<fs::path> other_file_system_folder(const fs::path& here) {
  // Both stat buffers are zero-initialised.
  struct stat a {
  }, b{};
  if (::stat(here.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0) return std::nullopt;
  // Equal st_dev means the same file system, so no cross-file-system move would happen. /dev/shm
  // must also be writable.
  if (a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0) return std::nullopt;
  return fs::path("/dev/shm");
}

TEST_F(FileMove, AcrossFileSystemsTheSourceGoesOnlyAtCommit) {
  const auto shm = other_file_system_folder(dir.path());
  if (!shm) GTEST_SKIP() << "no second file system to move across";
  // Only the folder name of this TempDir is used, as a unique name under /dev/shm.
  TempDir guard;  // names a unique folder on the other file system
  const fs::path far = *shm / guard.path().filename() / "scan.pdf";
  // Its destructor removes the folder on /dev/shm when the test returns, even early from a failed
  // assertion.
  struct Remove {
    fs::path folder;
    ~Remove() { fs::remove_all(folder); }
  } cleanup{far.parent_path()};

  {
    MovedFile moved(source, far);
    EXPECT_EQ(read_file(far), "ours");
    EXPECT_EQ(read_file(source), "ours");
  }
  EXPECT_FALSE(fs::exists(far));
  EXPECT_EQ(read_file(source), "ours");

  // Declared after `cleanup`, so it is destroyed before the folder is removed.
  MovedFile moved(source, far);
  moved.commit();
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(far), "ours");
}

}  // namespace
}  // namespace kestrova
