/*
 * Checks tidy_recognised_text against a table of raw recogniser outputs. Spaces go only between
 * Han characters or full-width punctuation. Trailing and surrounding white space goes, and runs of
 * blank lines shrink to one. Ill-formed UTF-8 becomes U+FFFD.
 */
#include "sidecar/ocr/recognised_text.h"

#include <gtest/gtest.h>

namespace kestrova::sidecar {
namespace {

TEST(RecognisedText, ReadsLikeATextLayer) {
  struct Case {
    std::string name;
    std::string raw;
    std::string want;
  };
  const Case cases[] = {
      {"spaces between Han characters go", "合 同 编 号", "合同编号"},
      {"and between Han and full-width punctuation", "签 订 ， 生 效 。", "签订，生效。"},
      {"spaces between Latin words stay", "lease  of the flat", "lease  of the flat"},
      {"spaces between Han and Latin stay", "合同 No 12", "合同 No 12"},
      {"trailing spaces of lines go", "one  \ntwo\t\n", "one\ntwo"},
      {"at most one blank line", "one\n\n\n\ntwo", "one\n\ntwo"},
      {"lines of spaces count as blank", "one\n   \n \ntwo", "one\n\ntwo"},
      {"surrounding white space goes", "\n\n  text \n\n", "text"},
      {"indentation stays", "a\n  b", "a\n  b"},
      {"ill-formed bytes become U+FFFD",
       "a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    // Every case shares the one EXPECT below, so the trace names which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tidy_recognised_text(c.raw), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
