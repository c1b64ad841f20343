#include "platform/holder_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/holder_records.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

std::optional<HolderRecord> record_at(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  return HolderRecord::parse(testing::read_file(file));
}

// Several computers start at once on a library whose holder died: exactly one
// gets it, whatever the order in which they judge, move and create the record.
TEST(HeldRecord, StartersRacingForAStaleRecordLeaveExactlyOneHolder) {
  constexpr int kRounds = 20;
  constexpr int kStarters = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const fs::path file = dir / "kestrova.holder";
    testing::write_holder_record(file, testing::another_computer("crashed-pc"), 10min);
    std::vector<std::optional<HeldRecord>> won(kStarters);
    std::latch go(kStarters);
    std::vector<std::thread> starters;
    for (int i = 0; i < kStarters; ++i) {
      starters.emplace_back([&, i] {
        HolderRules rules;
        rules.me = testing::another_computer("starter-" + std::to_string(i));
        rules.beat_every = 1h;
        go.arrive_and_wait();
        auto claim = HeldRecord::claim(file, rules);
        if (auto* held = std::get_if<HeldRecord>(&claim)) won[i].emplace(std::move(*held));
      });
    }
    for (auto& starter : starters) starter.join();
    std::vector<int> winners;
    for (int i = 0; i < kStarters; ++i)
      if (won[i]) winners.push_back(i);
    ASSERT_EQ(winners.size(), 1u);
    const auto now = record_at(file);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->who.host, "starter-" + std::to_string(winners[0]));
    EXPECT_TRUE(won[winners[0]]->still_ours());
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename(), "kestrova.holder") << "left behind";
  }
}

TEST(HeldRecord, TheHolderBeatsWhileItLivesAndRemovesItsRecordWhenItLetsGo) {
  TempDir dir;
  const fs::path file = dir / "kestrova.holder";
  HolderRules rules;
  rules.beat_every = 20ms;
  std::optional<HeldRecord> held;
  {
    auto claim = HeldRecord::claim(file, rules);
    ASSERT_TRUE(std::holds_alternative<HeldRecord>(claim));
    held.emplace(std::move(std::get<HeldRecord>(claim)));
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (record_at(file) && record_at(file)->beat < 3 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(record_at(file));
  EXPECT_GE(record_at(file)->beat, 3u) << "the heartbeat did not move";
  EXPECT_FALSE(record_at(file)->ending);

  held->mark_ending();
  EXPECT_TRUE(record_at(file)->ending);
  held.reset();
  EXPECT_FALSE(fs::exists(file));
}

// A holder whose record was removed, or replaced by another computer's, knows
// it no longer holds, and lets the other's record be when it goes.
TEST(HeldRecord, AHolderWhoseRecordWasTakenKnowsItAndLeavesTheOthers) {
  TempDir dir;
  const fs::path file = dir / "kestrova.holder";
  auto claim = HeldRecord::claim(file);
  ASSERT_TRUE(std::holds_alternative<HeldRecord>(claim));
  std::optional<HeldRecord> held(std::move(std::get<HeldRecord>(claim)));
  EXPECT_TRUE(held->still_ours());
  fs::remove(file);
  EXPECT_FALSE(held->still_ours());
  testing::write_holder_record(file, testing::another_computer("other-pc"), 0s);
  EXPECT_FALSE(held->still_ours());
  held.reset();
  ASSERT_TRUE(record_at(file));
  EXPECT_EQ(record_at(file)->who.host, "other-pc");
}

std::optional<HeldRecord> claim_with(const fs::path& file, const HolderRules& rules) {
  auto claim = HeldRecord::claim(file, rules);
  if (!std::holds_alternative<HeldRecord>(claim)) return std::nullopt;
  return std::move(std::get<HeldRecord>(claim));
}

// A claim on a computer whose boot clock the test moves on (a sleep), with no
// heartbeat due meanwhile, counting each time it is told of its loss.
struct SleepingClaim {
  TempDir dir;
  fs::path file = dir / "kestrova.holder";
  testing::SleepingBootClock boot;
  std::optional<HeldRecord> held = claim_with(file, rules_of(boot));
  std::atomic<int> told{0};

  SleepingClaim() {
    if (held) held->when_lost([this] { ++told; });
  }

  static HolderRules rules_of(const testing::SleepingBootClock& boot) {
    HolderRules rules;
    rules.beat_every = 1h;
    rules.boot_now = boot.clock();
    return rules;
  }
};

// A laptop that slept past the stale bound wakes with its heartbeat not due
// for seconds: its first write must find out, there and then, whether another
// computer took its record over meanwhile.
TEST(HeldRecord, AWriteAfterASleepFindsWhetherTheClaimStillHolds) {
  struct Case {
    std::string_view name;
    std::function<std::optional<HeldRecord>(const fs::path&)> meanwhile;
    ClaimStanding standing;
    std::optional<std::string> taken_by;
  };
  const auto nobody = [](const fs::path&) { return std::optional<HeldRecord>(); };
  const auto another_computer = [](const fs::path& file) {
    return testing::take_over_from_another_computer(file, "office-pc");
  };
  const auto removed = [](const fs::path& file) {
    fs::remove(file);
    return std::optional<HeldRecord>();
  };
  for (const Case& c :
       {Case{"nobody came", nobody, ClaimStanding::kHeld, {}},
        Case{"another computer took it over", another_computer, ClaimStanding::kLost, "office-pc"},
        Case{"the record was removed", removed, ClaimStanding::kLost, {}}}) {
    SCOPED_TRACE(c.name);
    SleepingClaim sleeping;
    auto& [dir, file, boot, held, told] = sleeping;
    ASSERT_TRUE(held);

    const auto other = c.meanwhile(file);
    boot.sleep(2min);
    EXPECT_EQ(held->confirm(), c.standing);
    EXPECT_EQ(held->confirm(), c.standing) << "a claim found lost came back, or the other way";
    if (c.standing == ClaimStanding::kHeld) {
      EXPECT_EQ(told.load(), 0);
      ASSERT_TRUE(record_at(file));
      EXPECT_EQ(record_at(file)->beat, 1u) << "the holder did not tell the share it is awake";
      continue;
    }
    ASSERT_TRUE(testing::eventually([&] { return told.load() > 0; })) << "the loss was not told";
    const auto taken = held->taken_by();
    EXPECT_EQ(taken ? std::optional(taken->who.host) : std::nullopt, c.taken_by);
    held.reset();
    EXPECT_EQ(told.load(), 1);
    const auto left = record_at(file);
    EXPECT_EQ(left ? std::optional(left->who.host) : std::nullopt, c.taken_by)
        << "the record of the program that took over was removed or overwritten";
  }
}

// A share that cannot be read for a moment proves nothing either way: the
// write waits for an answer, and the claim holds once the record reads again.
TEST(HeldRecord, ARecordThatCannotBeReadLeavesTheClaimUnconfirmedNotLost) {
  SleepingClaim sleeping;
  auto& [dir, file, boot, held, told] = sleeping;
  ASSERT_TRUE(held);
  const std::string ours = testing::read_file(file);
  fs::remove(file);
  fs::create_directory(file);  // read(2) answers EISDIR, as a share answers EIO

  boot.sleep(2min);
  EXPECT_EQ(held->confirm(), ClaimStanding::kUnconfirmed);
  fs::remove(file);
  testing::write_file(file, ours);
  EXPECT_EQ(held->confirm(), ClaimStanding::kHeld);
  EXPECT_EQ(told.load(), 0);
}

// Found by the heartbeat, with no write to tell it: the loss is told as soon.
TEST(HeldRecord, TheHeartbeatFindsATakeOverAndTellsItOnce) {
  TempDir dir;
  const fs::path file = dir / "kestrova.holder";
  HolderRules rules;
  rules.beat_every = 20ms;
  auto held = claim_with(file, rules);
  ASSERT_TRUE(held);
  std::atomic<int> told{0};
  held->when_lost([&] { ++told; });
  const auto other = testing::take_over_from_another_computer(file, "office-pc");
  ASSERT_TRUE(other);
  ASSERT_TRUE(testing::eventually([&] { return told.load() > 0; })) << "the loss was not told";
  EXPECT_EQ(held->confirm(), ClaimStanding::kLost);
  std::atomic<int> told_late{0};
  held->when_lost([&] { ++told_late; });
  EXPECT_EQ(told_late.load(), 1) << "a function given after the loss was not told at once";
  held.reset();
  EXPECT_EQ(told.load(), 1);
  ASSERT_TRUE(record_at(file));
  EXPECT_EQ(record_at(file)->who.host, "office-pc");
}

}  // namespace
}  // namespace kestrova::platform
