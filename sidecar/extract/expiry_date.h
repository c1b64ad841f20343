#pragma once
// The date a document stops being valid: the date that an expiry label
// ("Date of expiry", "Valable jusqu'au", "expirant le", "有效期至", ...)
// introduces, or that the words of an ending follow ("将于…到期").
#include <unicode/unistr.h>

#include <optional>
#include <vector>

#include "sidecar/extract/date_matches.h"
#include "sidecar/extract/extracted_value.h"

namespace kestrova::sidecar {

// The value of the first expiry label that introduces a date in `dates`;
// when it introduces several (a validity range), the latest of them. Without
// such a label, the first date that ending words follow; else nothing.
std::optional<ExtractedValue> find_expiry_date(const icu::UnicodeString& text,
                                               const std::vector<DateMatch>& dates);

}  // namespace kestrova::sidecar
