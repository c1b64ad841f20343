#pragma once
// What one OCR request may cost: a moment by which its reading ends, and the
// text it may gather. Neither is a count of pages: a real manual runs past
// any count chosen, and a long document read past a bound keeps what was read.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestrova::sidecar {

// Far past the text of a real document (a 1,300-page manual holds about
// 4 MB), and small beside the memory a request may take.
inline constexpr size_t kMaxDocumentTextBytes = size_t{64} << 20;

// RequestError 422 when a document has no page.
void check_has_pages(int64_t pages);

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
