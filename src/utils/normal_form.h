#pragma once
#include <string>
#include <string_view>

namespace kestrova {

// The form in which written values (names, e-mail addresses, id numbers) are
// compared: lower case as the page's JavaScript makes it (the full mapping of
// the root locale), without white space and the punctuation that names and
// numbers are written with in different ways. The page compares filed values
// in the same form, so both sides must agree character for character.
std::string normal_form(std::string_view text);

}  // namespace kestrova
