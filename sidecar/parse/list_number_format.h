#pragma once
// A list level's number as Word writes it in the level's number format.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// `value` in the format a numbering level names (its w:numFmt): "decimal"
// 7, "decimalZero" 07, "lowerLetter" g (27 is aa), "upperLetter" G,
// "lowerRoman" vii, "upperRoman" VII, "ordinal" 7th, "none" nothing. Formats
// this reader does not draw, and values a format cannot show (a roman 0),
// are written in decimal.
std::string list_number_text(int64_t value, std::string_view format);

}  // namespace kestrova::sidecar
