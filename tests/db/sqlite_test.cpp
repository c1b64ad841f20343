/*
 * Checks that an InterruptOnStop watch cuts short a statement already running on its connection
 * once the stop flag turns true, and that the connection runs later statements in full once the
 * watch is gone.
 */
#include "db/sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kestrova::db {
namespace {

using namespace std::chrono_literals;

// Counts without end, so only the stop can end it.
constexpr const char* kEndlessCount =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";

TEST(InterruptOnStop, EndsARunningStatementOnceTheStopIsSet) {
  const Db db = Db::open(":memory:");
  std::atomic<bool> stop{false};
  std::promise<void> started;
  // The statement runs on its own thread, and the promise makes the main thread set the flag only
  // after the statement is prepared.
  auto running = std::async(std::launch::async, [&] {
    const InterruptOnStop watch(db, stop);
    Statement st(db, kEndlessCount);
    started.set_value();
    try {
      st.step();
    } catch (const DbError& e) {
      EXPECT_EQ(e.primary_code(), SQLITE_INTERRUPT);
      // The thread yields true only when step failed with SQLITE_INTERRUPT and the watch itself
      // reports having interrupted.
      return watch.interrupted();
    }
    return false;
  });
  started.get_future().wait();
  stop = true;

  // The 30 second bound turns a stop that never lands into a failure rather than a hung test.
  ASSERT_EQ(running.wait_for(30s), std::future_status::ready) << "the statement ran on";
  EXPECT_TRUE(running.get());
  // Gone with the watch: the connection runs the next statement whole.
  Statement after(db,
                  "SELECT count(*) FROM (WITH RECURSIVE n(x) AS "
                  "(SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) SELECT x FROM n)");
  ASSERT_TRUE(after.step());
  EXPECT_EQ(after.int64(0), 100000);
}

}  // namespace
}  // namespace kestrova::db
