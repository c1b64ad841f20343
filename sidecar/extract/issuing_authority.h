#pragma once
// Who issued a document: the value of an issuing label ("Issuing authority",
// "Délivré par", "签发机关", ...), else an authority's name in the text
// ("Préfecture de Police", "Ministry of ...", "...公安局"), rated for review.
#include <unicode/unistr.h>

#include <optional>

#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// The first labelled authority, else the first authority's name; nothing
// when there is neither.
std::optional<ExtractedValue> find_issuing_authority(const icu::UnicodeString& text);

}  // namespace kestrova::sidecar
