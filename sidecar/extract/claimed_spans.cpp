#include "sidecar/extract/claimed_spans.h"

namespace kestrova::sidecar {

bool ClaimedSpans::overlaps(TextSpan span) const {
  if (span.empty()) return false;
  auto after = spans_.lower_bound(span.end);
  if (after == spans_.begin()) return false;
  --after;  // the last stretch that starts before `span` ends
  return after->second > span.start;
}

bool ClaimedSpans::claim(TextSpan span) {
  if (span.empty() || overlaps(span)) return false;
  spans_.emplace(span.start, span.end);
  return true;
}

}  // namespace kestrova::sidecar
