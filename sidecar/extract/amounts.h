#pragma once
// Sums of money: a number with a currency sign, code or word before or after
// it ("€ 1 250,00", "USD 99.90", "1.234,56 euros", "人民币5,000元").
#include <unicode/unistr.h>

#include "sidecar/extract/claimed_spans.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// Each amount outside the claimed stretches, as written (white space of any
// kind read as one space), claimed as it is taken.
ValueList find_amounts(const icu::UnicodeString& text, ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
