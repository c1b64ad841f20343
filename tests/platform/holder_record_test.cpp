#include "platform/holder_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/holder_records.h"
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

}  // namespace
}  // namespace kestrova::platform
