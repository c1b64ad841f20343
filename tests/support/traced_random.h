#pragma once
// A random source with a fresh seed for each run, the seed traced on every
// failure while it lives so that the run can be replayed.
#include <gtest/gtest.h>

#include <random>
#include <source_location>
#include <string>

namespace kestrova::testing {

class TracedRandom {
 public:
  explicit TracedRandom(std::source_location where = std::source_location::current())
      : random_(seed_),
        trace_(where.file_name(), static_cast<int>(where.line()), "seed " + std::to_string(seed_)) {
  }

  unsigned operator()() { return random_(); }

 private:
  const unsigned seed_ = std::random_device{}();
  std::mt19937 random_;
  ::testing::ScopedTrace trace_;
};

}  // namespace kestrova::testing
