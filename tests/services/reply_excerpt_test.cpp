#include "services/reply_excerpt.h"

#include <gtest/gtest.h>

#include "utils/utf8.h"

namespace kestrova::services {
namespace {

TEST(QuotedExcerpt, KeepsShortTextAndCutsLongTextOnACharacterBoundary) {
  const std::string fits(kMaxQuotedBytes, 'a');
  EXPECT_EQ(quoted_excerpt(fits), fits);

  const std::string long_ascii(kMaxQuotedBytes + 10, 'b');
  EXPECT_EQ(quoted_excerpt(long_ascii), std::string(kMaxQuotedBytes, 'b') + "… [10 more bytes]");

  // "é" is two bytes: the bound falls inside the last one that would fit.
  std::string accented(kMaxQuotedBytes - 1, 'c');
  accented += "éééé";
  const std::string cut = quoted_excerpt(accented);
  EXPECT_TRUE(is_valid_utf8(cut));
  EXPECT_EQ(cut, std::string(kMaxQuotedBytes - 1, 'c') + "… [8 more bytes]");
}

TEST(OnOneLine, WritesLineBreaksAsEscapes) {
  EXPECT_EQ(on_one_line("a\r\nb\nc"), "a\\r\\nb\\nc");
  EXPECT_EQ(on_one_line("plain"), "plain");
}

}  // namespace
}  // namespace kestrova::services
