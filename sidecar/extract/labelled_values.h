#pragma once
// Values that a label introduces, as forms and cards print them: "Name: ...",
// "Nom :" with the value on the next line, "签发机关 ...". Each field keeps
// its own label pattern; this finds the value that follows each label.
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {

struct LabelledValue {
  int32_t kind = 0;  // the capture group of the label pattern that matched, from 1
  TextSpan label;
  TextSpan value;  // trimmed; never empty
};

// Finds every match of `labels`, whose alternatives are capture groups 1, 2,
// ... (no other groups), and the value after it: the rest of the label's line
// up to the next label, or the next non-blank line when the rest is blank.
// A label of a kind outside `loose_kinds` (bit 1 << kind) is only taken when
// a colon or the end of the line follows it, so prose that merely uses the
// word is passed over.
std::vector<LabelledValue> find_labelled_values(const icu::UnicodeString& text,
                                                const Pattern& labels, uint32_t loose_kinds = 0);

// `span` without white space at either end.
TextSpan trim_span(const icu::UnicodeString& text, TextSpan span);

}  // namespace kestrova::sidecar
