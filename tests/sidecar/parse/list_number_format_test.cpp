/*
 * Tests list_number_text for each numbering format, including its fallbacks.
 */
#include "sidecar/parse/list_number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::sidecar {
namespace {

TEST(ListNumberFormat, WritesANumberAsEachLevelFormatDoes) {
  struct Case {
    int value;
    std::string format;
    std::string want;
  };
  // Letters repeat instead of carrying: 27 is aa, and 54, second in the 53 to 78 group, is BBB.
  // Zero in roman or letter formats, and an unhandled format, give plain decimal.
  const Case cases[] = {
      {7, "decimal", "7"},
      {7, "decimalZero", "07"},
      {12, "decimalZero", "12"},
      {1, "lowerLetter", "a"},
      {26, "lowerLetter", "z"},
      {27, "lowerLetter", "aa"},
      {54, "upperLetter", "BBB"},
      {4, "lowerRoman", "iv"},
      {9, "lowerRoman", "ix"},
      {1994, "upperRoman", "MCMXCIV"},
      {1, "ordinal", "1st"},
      {12, "ordinal", "12th"},
      {22, "ordinal", "22nd"},
      {113, "ordinal", "113th"},
      {3, "none", ""},
      {0, "lowerRoman", "0"},
      {0, "upperLetter", "0"},
      {5, "chineseCounting", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + std::to_string(c.value));
    EXPECT_EQ(list_number_text(c.value, c.format), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
