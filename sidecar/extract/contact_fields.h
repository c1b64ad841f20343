#pragma once
// E-mail addresses and telephone numbers (international, French, Chinese,
// North American and British forms).
#include <unicode/unistr.h>

#include "sidecar/extract/claimed_spans.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// Each address outside the claimed stretches, claimed as it is taken.
ValueList find_emails(const icu::UnicodeString& text, ClaimedSpans& claimed);

// Each number of 8 to 15 digits outside the claimed stretches, claimed as it
// is taken; rated higher when a phone label precedes it on its line. Numbers
// that differ only in punctuation count once.
ValueList find_phones(const icu::UnicodeString& text, ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
