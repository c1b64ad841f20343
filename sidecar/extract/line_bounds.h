#pragma once
// Where the lines of a text begin and end, found in one pass: finders that ask
// for the line around each of their matches would otherwise walk a long line
// again for every match, which is quadratic in a page of one dense line.
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

namespace kestrova::sidecar {

class LineBounds {
 public:
  using BreakTest = bool (*)(char16_t);

  // `is_break` tells the units that end a line; `text` need not outlive this.
  LineBounds(const icu::UnicodeString& text, BreakTest is_break);

  // The end of the line that holds `at`: the first break at or after it, or the text's end.
  int32_t line_end(int32_t at) const;
  // The start of the line that holds `at`: just past the last break before it, or 0.
  int32_t line_start(int32_t at) const;

 private:
  int32_t length_;
  std::vector<int32_t> breaks_;  // ascending
};

}  // namespace kestrova::sidecar
