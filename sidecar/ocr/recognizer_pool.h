#pragma once
// Recognisers kept loaded between requests: loading languages costs more
// than reading a page. A lease hands one recogniser to one thread and
// gives it back when it goes; a few stay idle, the rest are freed. Each
// recognition holds a hundred megabytes or more while it runs, so only a few
// run at once: a lease waits for one of them to end. A reader takes its lease
// before it decodes a picture, so that requests waiting their turn hold none.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sidecar/ocr/reading_bounds.h"
#include "sidecar/ocr/text_recognizer.h"

namespace kestrova::sidecar {

class RecognizerPool {
 public:
  class Lease {
   public:
    // An idle recogniser, or a new one, once fewer than the pool's bound are
    // leased: RequestError 503 when it cannot load, or when `deadline` passes
    // before one comes free (none: it waits as long as it takes).
    explicit Lease(RecognizerPool& pool,
                   const std::optional<ReadingDeadline>& deadline = std::nullopt)
        : pool_(pool), recognizer_(pool.take(deadline)) {}
    ~Lease() { pool_.give_back(std::move(recognizer_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    TextRecognizer& operator*() const { return *recognizer_; }
    TextRecognizer* operator->() const { return recognizer_.get(); }

   private:
    RecognizerPool& pool_;
    std::unique_ptr<TextRecognizer> recognizer_;
  };

  RecognizerPool(size_t max_idle, size_t max_leased)
      : max_idle_(max_idle), max_leased_(max_leased) {}

  // As the lease's constructor.
  Lease borrow(const std::optional<ReadingDeadline>& deadline = std::nullopt) {
    return Lease(*this, deadline);
  }
  // Frees the idle recognisers; leased ones come back later as usual.
  void free_idle();
  // Whether a recogniser has ever loaded.
  bool has_loaded() const { return has_loaded_; }

 private:
  std::unique_ptr<TextRecognizer> take(const std::optional<ReadingDeadline>& deadline);
  // Waits under `lock` until a lease is free; false when `deadline` passes first.
  bool wait_for_free_lease(std::unique_lock<std::mutex>& lock,
                           const std::optional<ReadingDeadline>& deadline);
  void give_back(std::unique_ptr<TextRecognizer> recognizer);

  const size_t max_idle_;
  const size_t max_leased_;
  std::mutex mutex_;
  std::condition_variable slot_freed_;
  size_t leased_ = 0;
  std::vector<std::unique_ptr<TextRecognizer>> idle_;
  std::atomic<bool> has_loaded_{false};
};

// The process's pool, shared by every request.
RecognizerPool& shared_recognizers();

// Whether recognition is available: a recogniser loads. Once one has, it is
// not asked again; the recogniser loaded to find out stays in the pool.
bool ocr_languages_ready();

}  // namespace kestrova::sidecar
