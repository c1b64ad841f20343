#pragma once
// Check digits of identifiers whose form alone is not enough to trust them.
#include <string_view>

namespace kestrova::sidecar {

// An IBAN (spaces allowed) of a registered country, with that country's
// length, an account part mostly of digits and a mod-97 check that holds.
bool is_valid_iban(std::string_view iban);

// An 18-character Chinese resident identity number with a region code, a real
// birth date and an ISO 7064 MOD 11-2 check character (a digit or "X") that holds.
bool is_valid_chinese_resident_id(std::string_view id);

}  // namespace kestrova::sidecar
