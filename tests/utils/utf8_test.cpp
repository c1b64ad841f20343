/*
 * Tests utf8_lossy and is_valid_utf8 on one table. Each maximal ill-formed subpart becomes one
 * replacement sequence r. The check on validity requires a string to be valid exactly when lossy
 * decoding returns it unchanged.
 */
#include "utils/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A lead byte followed by only part of its continuation bytes is one subpart, so a truncated
  // sequence gives one r. A byte that can never begin a valid sequence, or that cannot continue
  // the bytes before it, is its own subpart: the overlong, surrogate and out-of-range forms give
  // one r per byte.
  const Case cases[] = {
      {"ascii", "plain.pdf", "plain.pdf"},
      {"two, three and four bytes", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x84",
       "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x84"},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"truncated three-byte sequence", "a\xE4\xB8z", "a" + r + "z"},
      {"truncated at the end", "a\xF0\x9F\x93", "a" + r},
      {"overlong two-byte form", "\xC0\xAF", r + r},
      {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"invalid lead byte", "\xFF.pdf", r + ".pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.bytes), c.want);
    // None of the well-formed cases needs replacing, so "unchanged" here means exactly "valid".
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.want);
  }
}

}  // namespace
}  // namespace kestrova
