#include "sidecar/ocr/recognizer_pool.h"

#include <atomic>
#include <cstdlib>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr size_t kMaxIdleRecognizers = 2;

// Tesseract keeps the loaded language data in a static cache made when the
// first recogniser loads; recognisers still alive when that cache is destroyed
// at exit would end against freed memory. Exit handlers and static destructors
// run in reverse order, so a handler registered after the first load frees the
// idle recognisers first.
void free_idle_recognizers_before_tesseract_at_exit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit([] { shared_recognizers().free_idle(); }); });
}

}  // namespace

std::unique_ptr<TextRecognizer> RecognizerPool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto recognizer = std::move(idle_.back());
      idle_.pop_back();
      return recognizer;
    }
  }
  auto recognizer = std::make_unique<TextRecognizer>();  // loads outside the lock
  free_idle_recognizers_before_tesseract_at_exit();
  return recognizer;
}

void RecognizerPool::free_idle() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

void RecognizerPool::give_back(std::unique_ptr<TextRecognizer> recognizer) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < max_idle_) idle_.push_back(std::move(recognizer));
}

RecognizerPool& shared_recognizers() {
  static RecognizerPool pool(kMaxIdleRecognizers);
  return pool;
}

bool ocr_languages_ready() {
  static std::atomic<bool> ready{false};
  if (ready) return true;
  try {
    shared_recognizers().borrow();
    ready = true;
  } catch (const RequestError&) {
  }
  return ready;
}

}  // namespace kestrova::sidecar
