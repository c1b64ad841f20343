/*
 * Tests strip_think_blocks. Tags match without regard to case, a block ends at its first close tag
 * even when nested, an unclosed block runs to the end, and a close tag with no open tag stays.
 * Leading white space, including a no-break space, is trimmed while trailing white space is kept.
 * A second test repeats the capitals case under a Turkish locale to check that tag matching does
 * not follow the locale's case rules.
 */
#include "services/think_blocks.h"

#include <gtest/gtest.h>

#include "support/scoped_locale.h"

namespace kestrova::services {
namespace {

TEST(StripThinkBlocks, RemovesReasoningAndKeepsTheAnswer) {
  struct Case {
    std::string_view name;
    std::string_view answer;
    std::string_view want;
  };
  const Case cases[] = {
      {"block then JSON", "<think>the user wants JSON</think>\n\n{\"a\":1}", "{\"a\":1}"},
      {"tags in capitals", "<THINK>hmm</Think>\n\n{\"a\":1}", "{\"a\":1}"},
      {"never closed", "  Answer first <think>and then thoughts", "Answer first "},
      {"two blocks", "<think>a</think>one <think>b</think>two", "one two"},
      {"nested: the first close ends the block",
       "<think>outer <think>inner</think> still outer</think> answer",
       "still outer</think> answer"},
      {"close without open stays", "a </think> b", "a </think> b"},
      {"only white space left", "<think>x</think> \n\t ", ""},
      {"trailing white space stays", "\n<think>x</think>  answer \n", "answer \n"},
      {"no tags", "  plain answer", "plain answer"},
      {"multi-byte text around the tags", "<think>é</think>\u00a0日本語 ok", "日本語 ok"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_think_blocks(c.answer), c.want);
  }
}

// A model's reply read in the window's process, under the desktop's locale.
TEST(StripThinkBlocks, FindsTagsInCapitalsUnderATurkishLocale) {
  const testing::ScopedLocale turkish(testing::kTurkishLocale);
  EXPECT_EQ(strip_think_blocks("<THINK>hmm</THINK>\n{\"a\":1}"), "{\"a\":1}");
}

}  // namespace
}  // namespace kestrova::services
