#include "sidecar/ocr/recognizer_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sidecar/ocr/page_picture.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {
namespace {

TEST(RecognizerPool, NeverLeasesMoreRecognisersAtOnceThanItsBound) {
  constexpr size_t kBound = 2;
  RecognizerPool pool(1, kBound);
  std::atomic<int> leased{0};
  std::atomic<int> most{0};
  const std::vector<unsigned char> blank(200 * 100, 255);
  const PixPtr picture = gray_picture(blank.data(), 200, 100, 200, 300);
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i)
    threads.emplace_back([&] {
      const RecognizerPool::Lease recognizer(pool);
      const int now = ++leased;
      int seen = most;
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      recognizer->read_picture(picture.get(), ReadingDeadline::in(std::chrono::hours(1)));
      --leased;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_GE(most, 1);
  EXPECT_LE(most, static_cast<int>(kBound));
  EXPECT_TRUE(pool.has_loaded());
}

// A request that waits its turn past its deadline is told the pool is busy
// instead of waiting on; one that needs no wait is served whatever its deadline.
TEST(RecognizerPool, RefusesALeaseWhoseDeadlinePassesWhileAllAreTaken) {
  RecognizerPool pool(1, 1);
  const auto passed = ReadingDeadline(ReadingDeadline::Clock::now());
  {
    const RecognizerPool::Lease first(pool, passed);
    try {
      const RecognizerPool::Lease second(pool, ReadingDeadline::in(std::chrono::milliseconds(50)));
      ADD_FAILURE() << "leased past the bound";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 503);
      EXPECT_EQ(std::string(e.what()), "text recognition is busy: no recogniser came free in time");
    }
  }
  EXPECT_NO_THROW(pool.borrow(passed));
}

// Another pool may load the first recogniser before the shared pool is made,
// as tests do; the process must still end cleanly, freeing the shared pool's
// idle recogniser before the language data it reads.
TEST(RecognizerPool, ProcessEndsCleanlyWhenTheSharedPoolIsMadeAfterTheFirstLoad) {
  // A fresh process, in which nothing has loaded yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          RecognizerPool own(1, 1);
          own.borrow();
        }
        shared_recognizers().borrow();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrova::sidecar
