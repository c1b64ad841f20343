#include "sidecar/parse/compressed_rtf.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mail_fixtures.h"

namespace kestrova::sidecar {
namespace {

// A body as Outlook writes one: most of it repeats words of the dictionary
// or of itself, which the compressed form refers back to.
const std::string kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs20 "
    "Bonjour,\\par\\pard\\plain\\f0\\fs20 Veuillez trouver la facture 2024-118.\\par"
    "\\pard\\plain\\f0\\fs20 Veuillez trouver aussi la facture 2024-119.\\par}";

TEST(CompressedRtf, GivesBackTheRtfOfEachForm) {
  // The worked example of the format's description, compressed by Outlook's own rules.
  const unsigned char published[] = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a,
                                     0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00,
                                     0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a,
                                     0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77,
                                     0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0};
  struct Case {
    std::string name;
    std::string stream;
    std::string want;
  };
  const Case cases[] = {
      {"the format's worked example",
       std::string(reinterpret_cast<const char*>(published), sizeof published),
       "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
      {"compressed with references to itself", testing::compressed_rtf(kRtf), kRtf},
      {"stored uncompressed", testing::stored_rtf(kRtf), kRtf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rtf = decompress_rtf(c.stream);
    ASSERT_TRUE(rtf.has_value());
    EXPECT_EQ(rtf->rtf, c.want);
    EXPECT_FALSE(rtf->cut);
  }
  EXPECT_LT(testing::compressed_rtf(kRtf).size(), kRtf.size());
}

TEST(CompressedRtf, KeepsWhatAStreamCutShortHoldsAndSaysSo) {
  for (const auto& stream : {testing::compressed_rtf(kRtf), testing::stored_rtf(kRtf)}) {
    SCOPED_TRACE(stream.substr(8, 4));
    const auto rtf = decompress_rtf(stream.substr(0, stream.size() / 2));
    ASSERT_TRUE(rtf.has_value());
    EXPECT_TRUE(rtf->cut);
    EXPECT_FALSE(rtf->rtf.empty());
    EXPECT_TRUE(kRtf.starts_with(rtf->rtf)) << rtf->rtf;
  }
}

TEST(CompressedRtf, RefusesAStreamDamagedOrOfNoKnownForm) {
  std::string damaged = testing::compressed_rtf(kRtf);
  damaged[damaged.size() / 2] ^= 0x20;
  std::string unknown = testing::compressed_rtf(kRtf);
  unknown.replace(8, 4, "ABCD");
  struct Case {
    std::string name;
    std::string stream;
  };
  const Case cases[] = {
      {"a byte changed on the way", damaged},
      {"an unknown form", unknown},
      {"shorter than its header", testing::compressed_rtf(kRtf).substr(0, 10)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decompress_rtf(c.stream).has_value());
  }
}

TEST(CompressedRtf, StopsAtItsBoundWhenEveryReferenceExpands) {
  // Each two-byte reference copies 17 bytes; a stream of them that claims to
  // go on past its own end would expand past the bound. Seven references and
  // a literal a round never make the writing place meet offset 6, which would end it.
  std::string stream =
      std::string("\xF0\xFF\xFF\xFF", 4) + std::string(4, '\0') + "LZFu" + std::string(4, '\0');
  std::string round = "\x7F";
  for (int i = 0; i < 7; ++i) round += std::string("\x00\x6F", 2);
  round += "x";
  constexpr size_t kBound = 100'000;
  while (stream.size() < kBound / 120 * 16 + 1024) stream += round;
  const auto rtf = decompress_rtf(stream, kBound);
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(rtf->rtf.size(), kBound);
  EXPECT_TRUE(rtf->cut);
  const auto stored = decompress_rtf(testing::stored_rtf(std::string(kBound + 1, 'x')), kBound);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->rtf.size(), kBound);
  EXPECT_TRUE(stored->cut);
}

}  // namespace
}  // namespace kestrova::sidecar
