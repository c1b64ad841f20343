#include "services/line_splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::services {
namespace {

// Feeds the pieces in order and answers the lines handed out.
std::vector<std::string> lines_of(const std::vector<std::string>& pieces, size_t max_line_bytes) {
  LineSplitter splitter(max_line_bytes);
  std::vector<std::string> lines;
  for (const auto& piece : pieces)
    splitter.feed(piece, [&](std::string_view line) {
      lines.emplace_back(line);
      return true;
    });
  return lines;
}

TEST(LineSplitter, JoinsLinesWhateverThePiecesAndDropsOnlyOverlongOnes) {
  struct Case {
    std::string_view name;
    std::vector<std::string> pieces;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"three lines and half of a fourth", {"a\nb\nc\nhal", "f\n"}, {"a", "b", "c", "half"}},
      {"a line feed alone in its piece", {"abc", "\n", "d", "\n"}, {"abc", "d"}},
      {"a character split between pieces", {"\xC3", "\xA9t\xC3", "\xA9\n"}, {"été"}},
      {"blank lines are lines", {"\n\nx\n"}, {"", "", "x"}},
      {"an unfinished last line is held back", {"done\nnot yet"}, {"done"}},
      {"a line of exactly the bound", {"12345678\n"}, {"12345678"}},
      {"a longer line is dropped, the next one read", {"123456789\nok\n"}, {"ok"}},
      {"an overlong line across pieces is dropped to its line feed",
       {"12345", "67890", "abcdef", "gh\nafter\n"},
       {"after"}},
      {"a line feed right after the bound drops nothing else", {"123456789", "\n", "x\n"}, {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(c.pieces, 8), c.want);
  }
}

TEST(LineSplitter, StopsWhereTheReaderSaysSo) {
  LineSplitter splitter(64);
  std::vector<std::string> lines;
  const bool more = splitter.feed("one\nstop\nthree\n", [&](std::string_view line) {
    lines.emplace_back(line);
    return line != "stop";
  });
  EXPECT_FALSE(more);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "stop"}));
}

}  // namespace
}  // namespace kestrova::services
