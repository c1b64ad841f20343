#pragma once
// Calendar dates as people write them in English, French and Chinese text,
// read into "YYYY-MM-DD". Day-month order that the text cannot settle is read
// day first and rated low, so the user reviews it.
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "sidecar/extract/claimed_spans.h"

namespace kestrova::sidecar {

struct DateMatch {
  TextSpan span;
  std::string iso;  // YYYY-MM-DD
  double confidence = 0;
};

// Every real calendar date (years 1900 to 2199) written in `text` outside the
// claimed stretches, in text order; each one found is claimed.
std::vector<DateMatch> find_dates(const icu::UnicodeString& text, ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
