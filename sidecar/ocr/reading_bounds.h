#pragma once
// What one OCR request may cost: a bound on a document's pages, checked
// before any page is read, and a moment by which its reading ends.
#include <chrono>
#include <cstdint>

namespace kestrova::sidecar {

// Far past a real document (a long manual runs to a few hundred pages), and
// more than recognition could read within the time limit.
inline constexpr int64_t kMaxDocumentPages = 1000;

// RequestError 422 when a document claims more than kMaxDocumentPages pages,
// or none.
void check_page_count(int64_t pages);

class ReadingDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReadingDeadline(Clock::time_point at) : at_(at) {}
  // The deadline of a request arriving now: the OCR work limit from now.
  static ReadingDeadline for_request_arriving_now();
  // A deadline `budget` from now.
  static ReadingDeadline in(Clock::duration budget) {
    return ReadingDeadline(Clock::now() + budget);
  }

  Clock::time_point at() const { return at_; }
  bool passed() const { return Clock::now() >= at_; }
  // RequestError 422 once the deadline has passed, naming the page it stopped at.
  void check(uint32_t page, uint32_t total) const;

 private:
  Clock::time_point at_;
};

}  // namespace kestrova::sidecar
