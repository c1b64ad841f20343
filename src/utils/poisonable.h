#pragma once
// A value behind its own mutex that becomes poisoned when a holder leaves by
// an internal fault (any exception not derived from `Error`). Once poisoned,
// every later `with` fails with `PoisonedLock` without touching the value, so
// no caller sees a half-written state.
#include <mutex>
#include <utility>

#include "utils/errors.h"

namespace kestrova {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

struct PoisonedLock : Error {
  PoisonedLock() : Error(kPoisonedLockText) {}
};

template <class T>
class Poisonable {
 public:
  Poisonable() = default;
  explicit Poisonable(T value) : value_(std::move(value)) {}

  // Runs `f(value)` holding the lock and returns its result. Expected errors
  // pass through; any other exception poisons the lock and is rethrown.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    if (poisoned_) throw PoisonedLock();
    try {
      return std::forward<F>(f)(value_);
    } catch (const Error&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace kestrova
