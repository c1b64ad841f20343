#pragma once
// Check digits of identifiers whose form alone is not enough to trust them.
#include <string_view>

namespace kestrova::sidecar {

// An IBAN (spaces allowed) whose ISO 13616 mod-97 check holds.
bool is_valid_iban(std::string_view iban);

// An 18-character Chinese resident identity number whose ISO 7064 MOD 11-2
// check character (a digit or "X") holds.
bool is_valid_chinese_resident_id(std::string_view id);

}  // namespace kestrova::sidecar
