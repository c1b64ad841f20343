#include "sidecar/ocr/recognizer_pool.h"

#include <atomic>
#include <cstdlib>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr size_t kMaxIdleRecognizers = 1;
// A loaded recogniser holds about a hundred megabytes and a dense scanned page
// as much again while it is read: a second one side by side takes the process
// past 300 MB. A page takes as long either way; the rest wait their turn.
constexpr size_t kMaxLeasedRecognizers = 1;

// Tesseract keeps the loaded language data in a static cache made when the
// first recogniser loads; recognisers still alive when that cache is destroyed
// at exit would end against freed memory. Exit handlers and static destructors
// run in reverse order, so a handler registered after the first load frees the
// idle recognisers first. The first load may be another pool's, before the
// shared one exists: the shared pool is therefore never destroyed, so the
// handler finds it whenever it runs.
void free_idle_recognizers_before_tesseract_at_exit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit([] { shared_recognizers().free_idle(); }); });
}

}  // namespace

bool RecognizerPool::wait_for_free_lease(std::unique_lock<std::mutex>& lock,
                                         const std::optional<ReadingDeadline>& deadline) {
  const auto free = [this] { return leased_ < max_leased_; };
  if (!deadline) {
    slot_freed_.wait(lock, free);
    return true;
  }
  return slot_freed_.wait_until(lock, deadline->at(), free);
}

std::unique_ptr<TextRecognizer> RecognizerPool::take(
    const std::optional<ReadingDeadline>& deadline) {
  {
    std::unique_lock lock(mutex_);
    if (!wait_for_free_lease(lock, deadline))
      throw RequestError(503, "text recognition is busy: no recogniser came free in time");
    ++leased_;
    if (!idle_.empty()) {
      auto recognizer = std::move(idle_.back());
      idle_.pop_back();
      return recognizer;
    }
  }
  try {
    auto recognizer = std::make_unique<TextRecognizer>();  // loads outside the lock
    has_loaded_ = true;
    free_idle_recognizers_before_tesseract_at_exit();
    return recognizer;
  } catch (...) {
    give_back(nullptr);
    throw;
  }
}

void RecognizerPool::free_idle() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

void RecognizerPool::give_back(std::unique_ptr<TextRecognizer> recognizer) {
  if (recognizer) recognizer->free_spare_readers();
  {
    std::lock_guard lock(mutex_);
    --leased_;
    if (recognizer && idle_.size() < max_idle_) idle_.push_back(std::move(recognizer));
  }
  slot_freed_.notify_one();
}

RecognizerPool& shared_recognizers() {
  // Left to the end of the process on purpose (see the exit handler above).
  static RecognizerPool* const pool =
      new RecognizerPool(kMaxIdleRecognizers, kMaxLeasedRecognizers);
  return *pool;
}

bool ocr_languages_ready() {
  // Once one has loaded the languages are there; asking again would wait for
  // a free recogniser while others run.
  if (shared_recognizers().has_loaded()) return true;
  try {
    shared_recognizers().borrow();
  } catch (const RequestError&) {
  }
  return shared_recognizers().has_loaded();
}

}  // namespace kestrova::sidecar
