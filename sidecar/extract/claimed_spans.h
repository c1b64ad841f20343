#pragma once
// The stretches of a document that one field has already taken, so that the
// digits of a date are not read again as a phone number or an amount.
#include <cstdint>
#include <map>

#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {

class ClaimedSpans {
 public:
  // True when `span` shares at least one unit with a claimed stretch.
  bool overlaps(TextSpan span) const;
  // Takes `span`; answers false (and takes nothing) when it overlaps.
  bool claim(TextSpan span);

 private:
  std::map<int32_t, int32_t> spans_;  // start -> end, never overlapping
};

}  // namespace kestrova::sidecar
