/*
 * Writes a list level's number the way Word draws it in a given number format. Letters and roman
 * numerals are drawn only from 1 to 3999, ordinals only for values of zero or more, and zero
 * padding only for 0 to 9. Every other case falls back to plain decimal.
 */
#include "sidecar/parse/list_number_format.h"

#include <array>

namespace kestrova::sidecar {

namespace {

// Word counts letters on past z by repeating them: aa, bb, ... zz, aaa.
std::string letters(int value, char first) {
  // Takes value 1 or more. For 27: rounds = 26/26+1 = 2, and the letter is first + 26%26, so "aa".
  // For 53, it is three rounds of 'a'.
  const int rounds = (value - 1) / 26 + 1;
  return std::string(static_cast<size_t>(rounds), static_cast<char>(first + (value - 1) % 26));
}

std::string roman(int value, bool upper) {
  static constexpr std::array<int, 13> kWorths = {1000, 900, 500, 400, 100, 90, 50,
                                                  40,   10,  9,   5,   4,   1};
  static constexpr std::array<std::string_view, 13> kNumerals = {
      "m", "cm", "d", "cd", "c", "xc", "l", "xl", "x", "ix", "v", "iv", "i"};
  std::string text;
  // Greedy subtraction over worths that include the subtractive pairs: 1994 takes m, cm, xc, iv,
  // giving "mcmxciv".
  for (size_t i = 0; i < kWorths.size(); ++i)
    for (; value >= kWorths[i]; value -= kWorths[i]) text += kNumerals[i];
  if (upper)
    for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string ordinal(int64_t value) {
  const int64_t tens = value % 100, units = value % 10;
  const char* suffix = "th";
  // Values whose last two digits are 11 to 13 keep "th" (11th, 112th), while 21 gives "st" and 102
  // gives "nd".
  if (tens < 11 || tens > 13) {
    if (units == 1) suffix = "st";
    if (units == 2) suffix = "nd";
    if (units == 3) suffix = "rd";
  }
  return std::to_string(value) + suffix;
}

// Past this Word's letters and numerals are no longer read as numbers.
constexpr int kMaxDrawnValue = 3999;

}  // namespace

std::string list_number_text(int64_t value, std::string_view format) {
  if (format == "none") return "";
  const bool drawable = value >= 1 && value <= kMaxDrawnValue;
  const int drawn = drawable ? static_cast<int>(value) : 0;
  if (drawable && format == "lowerLetter") return letters(drawn, 'a');
  if (drawable && format == "upperLetter") return letters(drawn, 'A');
  if (drawable && format == "lowerRoman") return roman(drawn, false);
  if (drawable && format == "upperRoman") return roman(drawn, true);
  if (value >= 0 && format == "ordinal") return ordinal(value);
  if (value >= 0 && value < 10 && format == "decimalZero") return "0" + std::to_string(value);
  return std::to_string(value);
}

}  // namespace kestrova::sidecar
