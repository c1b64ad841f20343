/*
 * Tests ShutdownDeadline: after start, the abandon callback runs once the grace period passes,
 * unless the deadline is destroyed first. call_off on a deadline that was never started must
 * simply return.
 */
#include "shell/shutdown_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kestrova::shell {
namespace {

using std::chrono::milliseconds;

TEST(ShutdownDeadline, AbandonsWorkThatOutlastsTheGrace) {
  std::promise<void> abandoned;
  ShutdownDeadline deadline;
  deadline.start(milliseconds(10), [&] { abandoned.set_value(); });
  // The 30-second wait only bounds the test. The 10 ms grace should fire long before it.
  EXPECT_EQ(abandoned.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(ShutdownDeadline, AProgramThatEndsInTimeAbandonsNothing) {
  std::atomic<bool> abandoned = false;
  {
    ShutdownDeadline deadline;
    deadline.start(std::chrono::hours(1), [&] { abandoned = true; });
  }
  EXPECT_FALSE(abandoned);
  ShutdownDeadline never_started;
  never_started.call_off();
}

}  // namespace
}  // namespace kestrova::shell
