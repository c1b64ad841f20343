#pragma once
// Names of people: the value of a name label ("Name:", "Surname" with "Given
// names", "Nom :" with "Prénom :", "姓名", "出租方："), the name that a
// wording introduces ("Je soussignée", "confirms that"), and names after a
// courtesy title ("Mr", "Mme", ...), which are rated for review.
#include <unicode/unistr.h>

#include "sidecar/extract/claimed_spans.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// Each labelled name, and each titled name outside the claimed stretches (a
// street's "Dr" is no title). A surname label and a given-name label make
// one name, given names first.
ValueList find_person_names(const icu::UnicodeString& text, const ClaimedSpans& claimed);

}  // namespace kestrova::sidecar
