/*
 * Scores how much of an expected text a reading recovered, as a share between 0 and 1. The text is
 * split into units first: runs of non-space ASCII bytes for words, or decoded UTF-8 code points
 * other than white space for characters. The share is the longest common subsequence of expected
 * and got units divided by the expected count. Extra units in the reading cost nothing: expected
 * "a b", got "a x b" scores 1.
 */
#include "support/text_accuracy.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <vector>

#include "utils/ascii_case.h"

namespace kestrova::testing {

namespace {

// Splits only on ASCII white space and compares bytes, so case and punctuation count.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (is_ascii_space(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// U8_NEXT advances `i` past one whole sequence, so multi-byte characters become single elements.
std::vector<UChar32> characters(std::string_view text) {
  std::vector<UChar32> out;
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (!u_isUWhiteSpace(c)) out.push_back(c);
  }
  return out;
}

// The length of the longest common subsequence, one row at a time.
template <typename T>
size_t common_in_order(const std::vector<T>& a, const std::vector<T>& b) {
  // Keeps two rows of the table instead of a full |a|×|b| grid; entry 0 of each row stays 0 for
  // the empty prefix of `b`.
  std::vector<size_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
  for (const auto& x : a) {
    for (size_t j = 0; j < b.size(); ++j)
      current[j + 1] = x == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
    // After the swap `previous` holds the row just finished, which is why the answer is read from
    // `previous`.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

template <typename T>
double share_found(const std::vector<T>& want, const std::vector<T>& got) {
  // An empty expected text scores 1 whatever was read, which also avoids dividing by zero.
  if (want.empty()) return 1;
  return static_cast<double>(common_in_order(want, got)) / static_cast<double>(want.size());
}

}  // namespace

// Worked example: want "a b c", got "a c b" share "a c" (or "a b"), so the score is 2 / 3.
double word_accuracy(std::string_view want, std::string_view got) {
  return share_found(words(want), words(got));
}

double character_accuracy(std::string_view want, std::string_view got) {
  return share_found(characters(want), characters(got));
}

}  // namespace kestrova::testing
