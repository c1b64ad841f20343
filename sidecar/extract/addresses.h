#pragma once
// Postal addresses: the value of an address label ("Address:", "Adresse :",
// "地址", "Domicilié à ..."), and street addresses written without one in
// English, French or Chinese form, which are rated for review.
#include <unicode/unistr.h>

#include "sidecar/extract/claimed_spans.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// Each address outside the claimed stretches, claimed as it is taken; a line
// that only adds a postcode and town is joined to its street with ", ".
ValueList find_addresses(const icu::UnicodeString& text, ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
