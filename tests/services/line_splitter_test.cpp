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

// Pieces fed in order, and the lines that should come out.
struct Case {
  std::string_view name;
  std::vector<std::string> pieces;
  std::vector<std::string> want;
};

TEST(LineSplitter, JoinsLinesWhateverThePieces) {
  const Case cases[] = {
      {"three lines and half of a fourth", {"a\nb\nc\nhal", "f\n"}, {"a", "b", "c", "half"}},
      {"a line feed alone in its piece", {"abc", "\n", "d", "\n"}, {"abc", "d"}},
      {"a character split between pieces", {"\xC3", "\xA9t\xC3", "\xA9\n"}, {"été"}},
      {"blank lines are lines", {"\n\nx\n"}, {"", "", "x"}},
      {"an unfinished last line is held back", {"done\nnot yet"}, {"done"}},
      {"a line of exactly the bound", {"12345678\n"}, {"12345678"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(c.pieces, 8), c.want);
  }
}

// A line that grows past the bound ends the reading: nothing of it nor after
// it is handed out, also when the rest of it never comes.
TEST(LineSplitter, StopsAtALineLongerThanTheBound) {
  const Case cases[] = {
      {"a longer line in one piece", {"ok\n123456789\nafter\n"}, {"ok"}},
      {"across pieces", {"12345", "67890", "abcdef", "gh\nafter\n"}, {}},
      {"a line that never ends", {"first\n1234", "5678", "9"}, {"first"}},
      {"the line feed right after the bound", {"123456789", "\n", "x\n"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineSplitter splitter(8);
    std::vector<std::string> lines;
    bool more = true;
    for (const auto& piece : c.pieces)
      more = splitter.feed(piece, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      });
    EXPECT_EQ(lines, c.want);
    EXPECT_FALSE(more);
    EXPECT_TRUE(splitter.overflowed());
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
  EXPECT_FALSE(splitter.overflowed());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "stop"}));
}

}  // namespace
}  // namespace kestrova::services
