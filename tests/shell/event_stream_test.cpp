#include "shell/event_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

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

TEST(BridgeEventQueue, HandsOutQueuedFramesInOrder) {
  EventQueue queue({.max_frames = 8, .max_bytes = 1024});
  queue.push("a\n\n");
  queue.push("b\n\n");
  EXPECT_EQ(queue.take(milliseconds(0)), "a\n\nb\n\n");
  EXPECT_EQ(queue.take(milliseconds(0)), "");
  queue.push("c\n\n");
  EXPECT_EQ(queue.take(milliseconds(0)), "c\n\n");
}

TEST(BridgeEventQueue, ClosesRatherThanGrowPastItsLimits) {
  struct Case {
    std::string_view name;
    EventQueueLimits limits;
    int pushes;
    bool want_closed;
  };
  const Case cases[] = {
      {"at the frame limit", {.max_frames = 3, .max_bytes = 1024}, 3, false},
      {"one frame past it", {.max_frames = 3, .max_bytes = 1024}, 4, true},
      {"at the byte limit", {.max_frames = 100, .max_bytes = 30}, 3, false},
      {"one byte past it", {.max_frames = 100, .max_bytes = 29}, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventQueue queue(c.limits);
    for (int i = 0; i < c.pushes; ++i) queue.push("0123456789");
    const auto taken = queue.take(milliseconds(0));
    EXPECT_EQ(!taken.has_value(), c.want_closed);
    if (c.want_closed) {
      queue.push("later");
      EXPECT_FALSE(queue.take(milliseconds(0)).has_value()) << "a closed queue stays closed";
    }
  }
}

}  // namespace
}  // namespace kestrova::shell
