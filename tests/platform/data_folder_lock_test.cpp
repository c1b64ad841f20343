#include "platform/data_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_mount.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

bool claimed(const std::variant<DataFolderLock, DataFolderLock::HeldElsewhere>& claim) {
  return std::holds_alternative<DataFolderLock>(claim);
}

// A child that outlives the claim made before it started, until killed.
class SleepingChild {
 public:
  SleepingChild() {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("120"), nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~SleepingChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST(DataFolderLock, SecondClaimFindsTheHolderUntilItLetsGo) {
  TempDir dir;
  std::optional<DataFolderLock> first;
  {
    auto claim = DataFolderLock::claim(dir.path());
    ASSERT_TRUE(claimed(claim));
    first.emplace(std::move(std::get<DataFolderLock>(claim)));
  }
  EXPECT_TRUE(first->held());

  const auto second = DataFolderLock::claim(dir.path());
  ASSERT_FALSE(claimed(second));
  EXPECT_EQ(std::get<DataFolderLock::HeldElsewhere>(second).pid, getpid());

  first.reset();
  EXPECT_TRUE(claimed(DataFolderLock::claim(dir.path())));
}

std::optional<DataFolderLock> claim_now(const fs::path& folder) {
  auto claim = DataFolderLock::claim(folder);
  if (!claimed(claim)) return std::nullopt;
  return std::move(std::get<DataFolderLock>(claim));
}

// A window closed while work ran leaves its program ending for a moment; a
// start then waits for it instead of pointing at a window that is gone.
TEST(DataFolderLock, AStartWaitsForAHolderThatIsEnding) {
  TempDir dir;
  auto first = claim_now(dir.path());
  ASSERT_TRUE(first);
  first->mark_ending();

  auto second = std::async(std::launch::async, [&] {
    return DataFolderLock::claim(dir.path(), std::chrono::seconds(60));
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "a start did not wait for a program that is ending";
  first.reset();
  EXPECT_TRUE(claimed(second.get()));
}

TEST(DataFolderLock, AStartNamesTheHolderAtOnceOrOnceItsWaitIsOver) {
  struct Case {
    std::string_view name;
    bool ending;
    std::string_view says;
  };
  for (const Case c :
       {Case{"a program that runs", false, "is already running (process "},
        Case{"a program that is still ending", true, "is still closing (process "}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto first = claim_now(dir.path());
    ASSERT_TRUE(first);
    if (c.ending) first->mark_ending();
    const auto second = DataFolderLock::claim(
        dir.path(), c.ending ? std::chrono::milliseconds(300) : std::chrono::hours(1));
    ASSERT_FALSE(claimed(second));
    const auto holder = std::get<DataFolderLock::HeldElsewhere>(second);
    EXPECT_EQ(holder.pid, getpid());
    EXPECT_EQ(holder.ending, c.ending);
    EXPECT_NE(folder_in_use_message(dir.path(), holder).find(c.says), std::string::npos)
        << folder_in_use_message(dir.path(), holder);
  }
}

// Children (the sidecar, the model server, a restarted image) must not keep
// the claim of a program that has ended.
TEST(DataFolderLock, ChildStartedWhileHeldDoesNotKeepTheClaim) {
  TempDir dir;
  std::optional<SleepingChild> child;
  {
    const auto claim = DataFolderLock::claim(dir.path());
    ASSERT_TRUE(claimed(claim));
    child.emplace();
    ASSERT_TRUE(child->running());
  }
  EXPECT_TRUE(claimed(DataFolderLock::claim(dir.path())));
}

TEST(DataFolderLock, ReadOnlyFolderIsClaimedThroughAnExistingLockFileOnly) {
  TempDir dir;
  const fs::path with_file = dir / "with-lock-file";
  const fs::path without_file = dir / "without-lock-file";
  fs::create_directories(with_file);
  fs::create_directories(without_file);
  auto with_disk = testing::ScopedMount::small_disk(with_file, 64 << 10);
  auto without_disk = testing::ScopedMount::small_disk(without_file, 64 << 10);
  if (!with_disk.unavailable().empty()) GTEST_SKIP() << with_disk.unavailable();
  if (!without_disk.unavailable().empty()) GTEST_SKIP() << without_disk.unavailable();
  { const auto earlier_run = DataFolderLock::claim(with_file); }
  with_disk.make_read_only();
  without_disk.make_read_only();

  auto claim = DataFolderLock::claim(with_file);
  ASSERT_TRUE(claimed(claim));
  EXPECT_TRUE(std::get<DataFolderLock>(claim).held());
  EXPECT_FALSE(claimed(DataFolderLock::claim(with_file)));

  const auto nothing_to_lock = DataFolderLock::claim(without_file);
  ASSERT_TRUE(claimed(nothing_to_lock));
  EXPECT_FALSE(std::get<DataFolderLock>(nothing_to_lock).held());
}

}  // namespace
}  // namespace kestrova::platform
