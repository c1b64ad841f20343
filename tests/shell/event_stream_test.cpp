#include "shell/event_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace kestrova::shell {
namespace {

using std::chrono::milliseconds;

TEST(BridgeEventFrame, KeepsEachEventToOneNameAndOneDataLine) {
  struct Case {
    std::string_view name;
    std::string event;
    Json payload;
    std::string_view want;
  };
  const Case cases[] = {
      {"object", "upload-received", Json{{"name", "a.pdf"}},
       "event: upload-received\ndata: {\"name\":\"a.pdf\"}\n\n"},
      {"line breaks inside text stay escaped", "chat-token", Json("a\nb\r\n\ndata: x"),
       "event: chat-token\ndata: \"a\\nb\\r\\n\\ndata: x\"\n\n"},
      {"line breaks in the name are dropped", "tick\n\ndata: forged", nullptr,
       "event: tickdata: forged\ndata: null\n\n"},
      {"text that is not UTF-8 is replaced, not thrown", "ocr", Json("\xff"),
       "event: ocr\ndata: \"\xef\xbf\xbd\"\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_event_frame(c.event, c.payload), c.want);
  }
}

// The frame of event `id` named `name` with a null payload, as the log keeps it.
std::string frame(uint64_t id, std::string_view name) {
  return "id: " + std::to_string(id) + "\n" + format_event_frame(name, nullptr);
}

TEST(BridgeEventLog, NumbersEventsAndHandsOutWhatFollowsAPosition) {
  EventLog log({.max_frames = 8, .max_bytes = 1024});
  EXPECT_EQ(log.last_id(), 0u);
  log.append("a", nullptr);
  log.append("b", nullptr);
  auto batch = log.take(0, milliseconds(0));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->frames, frame(1, "a") + frame(2, "b"));
  EXPECT_EQ(batch->last_id, 2u);
  EXPECT_EQ(batch->missed, 0u);

  batch = log.take(2, milliseconds(0));
  ASSERT_TRUE(batch) << "a wait that runs out answers no frames, not the end";
  EXPECT_EQ(batch->frames, "");
  EXPECT_EQ(batch->last_id, 2u);

  // A reader that comes back at a position it already read gets the rest again.
  log.append("c", nullptr);
  EXPECT_EQ(log.take(1, milliseconds(0))->frames, frame(2, "b") + frame(3, "c"));
  // A number from before a restart of the program reads on from the last event.
  EXPECT_EQ(log.take(99, milliseconds(0))->frames, "");
}

TEST(BridgeEventLog, AReaderFarBehindLosesOnlyWhatTheLimitsDropAndIsToldHowMany) {
  struct Case {
    std::string_view name;
    EventLogLimits limits;
    int appends;
    uint64_t want_missed;
  };
  const size_t size = frame(1, "e").size();
  const Case cases[] = {
      // The old per-client queue closed the stream here and lost every event.
      {"far more events than one client's queue ever held",
       {.max_frames = 5000, .max_bytes = 1 << 20},
       3000,
       0},
      {"at the frame limit", {.max_frames = 3, .max_bytes = 1024}, 3, 0},
      {"two past the frame limit", {.max_frames = 3, .max_bytes = 1024}, 5, 2},
      {"at the byte limit", {.max_frames = 100, .max_bytes = 3 * size}, 3, 0},
      {"one past the byte limit", {.max_frames = 100, .max_bytes = 3 * size}, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log(c.limits);
    for (int i = 0; i < c.appends; ++i) log.append("e", nullptr);
    const auto batch = log.take(0, milliseconds(0));
    ASSERT_TRUE(batch) << "a slow reader's stream stays open";
    EXPECT_EQ(batch->missed, c.want_missed);
    EXPECT_EQ(batch->last_id, static_cast<uint64_t>(c.appends));
    std::string kept;
    for (uint64_t id = c.want_missed + 1; id <= static_cast<uint64_t>(c.appends); ++id)
      kept += frame(id, "e");
    EXPECT_EQ(batch->frames, kept);
  }
}

TEST(BridgeEventLog, CloseWakesAWaitingReaderAndEndsEveryLaterTake) {
  EventLog log({.max_frames = 8, .max_bytes = 1024});
  log.append("a", nullptr);
  std::thread closer([&] { log.close(); });
  // Waits for the close, not for a fixed moment: the wait is far longer than the test.
  EXPECT_FALSE(log.take(1, std::chrono::minutes(5)).has_value());
  closer.join();
  log.append("b", nullptr);
  EXPECT_FALSE(log.take(0, milliseconds(0)).has_value());
}

}  // namespace
}  // namespace kestrova::shell
