#pragma once
// Words that a hyphen at a line's end splits, read as a reader reads them:
// "employ-" over "ment" is "employment", "Michigan-" over "Claremont" is
// "Michigan-Claremont", never "MichiganClaremont".
#include <unicode/unistr.h>

namespace kestrova::sidecar {

// `text` with each hyphen between a letter and a line break that a letter
// follows joined to the next line: dropped before a small letter (a split
// word), kept before a capital (a compound or a name) and inside an e-mail
// address, a link or a code ("marie-" over "claire.dubois@exemple.fr"). Soft
// hyphens only mark where a word may split and are dropped. Linear in the
// text's length.
icu::UnicodeString with_line_end_hyphens_joined(const icu::UnicodeString& text);

}  // namespace kestrova::sidecar
