#pragma once
// Identifiers: Chinese resident identity numbers and IBANs wherever their
// check digits hold, and the number that an identifier label introduces
// ("Passport No.", "N° de facture", "合同编号", ...).
#include <unicode/unistr.h>

#include "sidecar/extract/claimed_spans.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// Each identifier outside the claimed stretches, claimed as it is taken.
ValueList find_id_numbers(const icu::UnicodeString& text, ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
