#include "sidecar/ocr/recognizer_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kestrova::sidecar {
namespace {

TEST(RecognizerPool, NeverLeasesMoreRecognisersAtOnceThanItsBound) {
  constexpr size_t kBound = 2;
  RecognizerPool pool(1, kBound);
  std::atomic<int> leased{0};
  std::atomic<int> most{0};
  const std::vector<unsigned char> blank(200 * 100, 255);
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i)
    threads.emplace_back([&] {
      const RecognizerPool::Lease recognizer(pool);
      const int now = ++leased;
      int seen = most;
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      recognizer->read_gray(blank.data(), 200, 100, 200, 300);
      --leased;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_GE(most, 1);
  EXPECT_LE(most, static_cast<int>(kBound));
  EXPECT_TRUE(pool.has_loaded());
}

}  // namespace
}  // namespace kestrova::sidecar
