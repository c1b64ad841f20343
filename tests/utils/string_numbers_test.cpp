/*
 * Tests StringNumbers, which gives each distinct string the next number from zero in first-seen
 * order, returns the same number when a string is given again, and maps back through text and
 * find. find returns nullopt for a string never given.
 */
#include "utils/string_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Ids of the shape the library uses, sharing long prefixes so that only their
// last characters tell them apart.
std::vector<std::string> ids(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i)
    out.push_back("00000000-0000-4000-8000-" + std::to_string(1000000000000 + i));
  return out;
}

TEST(StringNumbers, NumbersEachStringOnceInTheOrderFirstGivenWhileTheTableGrows) {
  // The constructor argument is tried at 0, at 3 and at 5000, against 3000 strings, so numbering
  // must hold whatever value it is given.
  for (const size_t expected : {size_t{0}, size_t{3}, size_t{5000}}) {
    SCOPED_TRACE(expected);
    StringNumbers numbers(expected);
    const auto strings = ids(3000);
    for (uint32_t i = 0; i < strings.size(); ++i) {
      EXPECT_EQ(numbers.number(strings[i]), i);
      // Repeating an earlier string must not take a new number: at i = 5, strings[2] still gives
      // 2, which keeps size at 3000.
      EXPECT_EQ(numbers.number(strings[i / 2]), i / 2);  // again: the same number
    }
    EXPECT_EQ(numbers.size(), strings.size());
    for (uint32_t i = 0; i < strings.size(); ++i) {
      EXPECT_EQ(numbers.text(i), strings[i]);
      EXPECT_EQ(numbers.find(strings[i]), i);
    }
  }
}

TEST(StringNumbers, FindsNoNumberForAStringNeverGiven) {
  StringNumbers numbers;
  // The empty string is numbered 2 after "a" and "ab", an ordinary key like any other.
  for (const char* text : {"a", "ab", ""}) numbers.number(text);
  // The misses are near the stored keys: a different letter, an extension, a case change and a
  // trailing space.
  for (const char* text : {"b", "abc", "A", "a "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(numbers.find(text), std::nullopt);
  }
  EXPECT_EQ(numbers.find(""), 2u);
  EXPECT_EQ(numbers.text(2), "");
}

}  // namespace
}  // namespace kestrova
