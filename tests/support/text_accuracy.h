#pragma once
// How much of a known text a reading got back, as OCR testers count it: the
// share of the known words (or characters) found in order in the reading.
#include <string_view>

namespace kestrova::testing {

// Words are runs between white space; 1 when `want` holds none.
double word_accuracy(std::string_view want, std::string_view got);

// Code points other than white space, for text written without spaces (Chinese).
double character_accuracy(std::string_view want, std::string_view got);

}  // namespace kestrova::testing
