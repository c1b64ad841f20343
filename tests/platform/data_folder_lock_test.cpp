/*
 * Exercises DataFolderLock::claim and folder_in_use_message. The claim returns either a
 * DataFolderLock or a HeldElsewhere giving the holder's pid, its computer and whether it is
 * ending, and the message turns that into text. The cases are a second claim from the same
 * process, waiting for a holder marked ending, children spawned while the lock is held, read-only
 * folders, and the holder record that another computer on a shared folder sees instead of the
 * flock. HolderRules lets a test pose as another computer or replace the share's clock.
 */
#include "platform/data_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "support/holder_records.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

// posix_spawnp needs the environment pointer, which the program must declare itself.
extern char** environ;

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// True whenever the claim succeeded, even if the returned lock's held() is false.
bool claimed(const std::variant<DataFolderLock, DataFolderLock::HeldElsewhere>& claim) {
  return std::holds_alternative<DataFolderLock>(claim);
}

// A child that outlives the claim made before it started, until killed.
class SleepingChild {
 public:
  // Starts sleep 120 found through PATH; a failed spawn leaves pid_ at -1, so running() is false
  // and the destructor does nothing.
  SleepingChild() {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("120"), nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  // SIGKILL followed by waitpid reaps the child, so it does not linger as a zombie holding its
  // pid.
  ~SleepingChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(DataFolderLock, SecondClaimFindsTheHolderUntilItLetsGo) {
  TempDir dir;
  std::optional<DataFolderLock> first;
  {
    // The lock is moved out of the variant so it outlives this block. A second claim from the same
    // process must then be refused and report getpid(), and reset must make the folder claimable
    // again.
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

// Returns the lock, or nullopt when the folder is held elsewhere; the holder's details are
// dropped.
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

  // The claim runs on another thread with up to 60 s to wait. It must still be pending after 200
  // ms and succeeds once reset releases the first lock.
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
    // A running holder is named at once even with an hour to wait. An ending holder is waited on
    // for 300 ms and then named as still closing.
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
    // The child starts while the claim is held and keeps running after the claim is dropped at the
    // block's end. The next claim succeeding shows the child keeps no hold on the lock.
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
  // Each folder gets its own 64 KiB mount (64 << 10 bytes) so it can be made read-only; if either
  // mount cannot be made, the test is skipped with its reason.
  auto with_disk = testing::ScopedMount::small_disk(with_file, 64 << 10);
  auto without_disk = testing::ScopedMount::small_disk(without_file, 64 << 10);
  if (!with_disk.unavailable().empty()) GTEST_SKIP() << with_disk.unavailable();
  if (!without_disk.unavailable().empty()) GTEST_SKIP() << without_disk.unavailable();
  { const auto earlier_run = DataFolderLock::claim(with_file); }
  with_disk.make_read_only();
  without_disk.make_read_only();

  // With a lock file, the read-only folder is still held and excludes a second claim. Without one,
  // the claim succeeds but held() is false, so nothing is excluded.
  auto claim = DataFolderLock::claim(with_file);
  ASSERT_TRUE(claimed(claim));
  EXPECT_TRUE(std::get<DataFolderLock>(claim).held());
  EXPECT_FALSE(claimed(DataFolderLock::claim(with_file)));

  const auto nothing_to_lock = DataFolderLock::claim(without_file);
  ASSERT_TRUE(claimed(nothing_to_lock));
  EXPECT_FALSE(std::get<DataFolderLock>(nothing_to_lock).held());
}

// The test treats a 2 s record as fresh and a 10 min one as past the stale bound.
constexpr auto kJustNow = 2s;
constexpr auto kLongAgo = 10min;

// Reads and parses the holder record in folder; the result is empty when parse rejects the text.
std::optional<HolderRecord> record_in(const fs::path& folder) {
  return HolderRecord::parse(testing::read_file(folder / kDataFolderHolderName));
}

// Another computer on the same share sees nothing of this one's flock: only
// the holder record stands between two programs there.
TEST(DataFolderLock, AStartTakesOverOnlyAProvablyStaleHolderAndNamesALiveOne) {
  const SleepingChild running;
  ASSERT_TRUE(running.running());
  // pid_reused keeps the live child's pid but a later start time, so it no longer matches the
  // process now holding that pid; ended_here carries the pid of a process that has ended.
  const auto running_here = HolderIdentity::of_process(running.pid());
  ASSERT_TRUE(running_here);
  HolderIdentity ended_here = HolderIdentity::of_this_process();
  ended_here.pid = testing::pid_of_an_ended_process();
  HolderIdentity pid_reused = *running_here;
  pid_reused.started += 1;
  // Both helpers return writers that leave a record, or raw text, at a file and age it, so each
  // row can apply its own to a fresh folder.
  const auto record_of = [](HolderIdentity who, std::chrono::seconds age) {
    return [who, age](const fs::path& file) { testing::write_holder_record(file, who, age); };
  };
  const auto text_of = [](std::string text, std::chrono::seconds age) {
    return [text, age](const fs::path& file) {
      testing::write_file(file, text);
      testing::make_old(file, age);
    };
  };
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> leave;
    bool taken_over;
    std::optional<std::string> names_computer;
  };
  // A record from this computer is taken over when its process has ended or its pid no longer
  // matches its start time, however fresh it is. Another computer's record is taken over only once
  // its heartbeat is old. Unparsable text is left until it has gone long unchanged, and an empty
  // file is not taken over while fresh.
  const Case cases[] = {
      {"this computer, a process that has ended", record_of(ended_here, kJustNow), true, {}},
      {"this computer, its pid now another process's", record_of(pid_reused, kJustNow), true, {}},
      {"this computer, a process still running", record_of(*running_here, kLongAgo), false, {}},
      {"this very process, before it restarted",
       record_of(HolderIdentity::of_this_process(), kJustNow),
       true,
       {}},
      {"another computer, heartbeat fresh",
       record_of(testing::another_computer("office-pc"), kJustNow), false, "office-pc"},
      {"another computer, heartbeat stopped long ago",
       record_of(testing::another_computer("office-pc"), kLongAgo),
       true,
       {}},
      {"a garbled record written just now",
       text_of("kestrova-holder 1\nhost=offi", kJustNow),
       false,
       {}},
      {"a garbled record unchanged for long",
       text_of("kestrova-holder 1\nhost=offi", kLongAgo),
       true,
       {}},
      {"an empty record, its claim being written", text_of("", kJustNow), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.leave(dir / std::string(kDataFolderHolderName));
    const auto claim = DataFolderLock::claim(dir.path());
    ASSERT_EQ(claimed(claim), c.taken_over);
    // A takeover must leave a record naming this process. A refusal must keep the file and name a
    // computer only when the record came from another one.
    if (c.taken_over) {
      const auto now = record_in(dir.path());
      ASSERT_TRUE(now);
      EXPECT_EQ(now->who.pid, getpid());
      continue;
    }
    const auto holder = std::get<DataFolderLock::HeldElsewhere>(claim);
    EXPECT_EQ(holder.computer, c.names_computer);
    EXPECT_TRUE(fs::exists(dir / std::string(kDataFolderHolderName)));
  }
}

TEST(DataFolderLock, AStartOnAnotherComputerIsToldWhichComputerHoldsTheLibrary) {
  TempDir dir;
  auto first = claim_now(dir.path());
  ASSERT_TRUE(first);
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "ending" : "running");
    if (ending) first->mark_ending();
    // The same folder as a second computer mounts it: the record is there, the flock is not.
    const fs::path elsewhere = dir / "second-mount";
    fs::create_directory(elsewhere);
    fs::copy_file(dir / std::string(kDataFolderHolderName),
                  elsewhere / std::string(kDataFolderHolderName),
                  fs::copy_options::overwrite_existing);
    HolderRules second_computer;
    second_computer.me = testing::another_computer("laptop");
    // A 0 ms wait makes the claim name an ending holder at once instead of waiting for it.
    const auto refused =
        DataFolderLock::claim(elsewhere, std::chrono::milliseconds(0), second_computer);
    ASSERT_FALSE(claimed(refused));
    const auto holder = std::get<DataFolderLock::HeldElsewhere>(refused);
    EXPECT_EQ(holder.pid, getpid());
    EXPECT_EQ(holder.ending, ending);
    const std::string says = folder_in_use_message(elsewhere, holder);
    // The message must name the holder's computer, pid and folder; only a running holder's message
    // mentions one computer at a time.
    const std::string names = (ending ? "Kestrova is still closing on the computer \""
                                      : "Kestrova is already running on the computer \"") +
                              HolderIdentity::of_this_process().host + "\" (process " +
                              std::to_string(getpid()) + ") with the data folder " +
                              elsewhere.string();
    EXPECT_TRUE(says.starts_with(names)) << says;
    EXPECT_EQ(says.find("one computer at a time") != std::string::npos, !ending) << says;
    fs::remove_all(elsewhere);
  }
}

// The other computer's clock may be far from ours: a heartbeat is aged by the
// share's clock alone.
TEST(DataFolderLock, AHeartbeatIsAgedByTheSharesClockNotThisComputers) {
  struct Case {
    std::string_view name;
    std::chrono::seconds share_time_since_beat;
    bool taken_over;
  };
  for (const Case c : {Case{"the share saw it beat 5 s ago", 5s, false},
                       Case{"the share saw it beat 2 min ago", 2min, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / std::string(kDataFolderHolderName);
    // An hour old by this computer's clock, whose time the share does not keep.
    testing::write_holder_record(file, testing::another_computer("nas-client"), 1h);
    // The record was written an hour old by this computer's clock, but share_now is pinned to its
    // st_mtim plus the row's interval. The age seen is therefore 5 s (fresh) or 2 min (stale),
    // whatever this clock says.
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const auto beat = std::chrono::seconds(st.st_mtim.tv_sec);
    HolderRules rules;
    rules.share_now = [&](const fs::path&) {
      return std::optional<std::chrono::nanoseconds>(beat + c.share_time_since_beat);
    };
    EXPECT_EQ(claimed(DataFolderLock::claim(dir.path(), 0ms, rules)), c.taken_over);
  }
}

}  // namespace
}  // namespace kestrova::platform
