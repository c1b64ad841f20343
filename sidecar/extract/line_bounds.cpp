/*
 * Records each break offset once in ascending order, then answers a line's start or end with a
 * binary search over them.
 */
#include "sidecar/extract/line_bounds.h"

#include <algorithm>

namespace kestrova::sidecar {

LineBounds::LineBounds(const icu::UnicodeString& text, BreakTest is_break)
    : length_(text.length()) {
  for (int32_t i = 0; i < length_; ++i)
    if (is_break(text[i])) breaks_.push_back(i);
}

int32_t LineBounds::line_end(int32_t at) const {
  // The first break at or after `at`, so a position on a break is its own line's end.
  const auto next = std::lower_bound(breaks_.begin(), breaks_.end(), at);
  return next == breaks_.end() ? length_ : *next;
}

int32_t LineBounds::line_start(int32_t at) const {
  const auto next = std::lower_bound(breaks_.begin(), breaks_.end(), at);
  // With breaks at 5 and 9, line_start(7) finds 9, steps back to 5 and returns 6.
  return next == breaks_.begin() ? 0 : *std::prev(next) + 1;
}

}  // namespace kestrova::sidecar
