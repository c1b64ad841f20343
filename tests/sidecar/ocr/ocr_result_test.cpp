/*
 * Tests assemble_ocr_result, which joins per-page text and confidence into one OcrResult. That
 * result holds the pages' text separated by a blank line and each page's start offset in UTF-16
 * code units. It also holds a confidence weighted by page length, the detected languages, and a
 * JSON reply through to_json.
 */
#include "sidecar/ocr/ocr_result.h"

#include <gtest/gtest.h>

namespace kestrova::sidecar {
namespace {

TEST(OcrResult, PageOffsetsCountUtf16CodeUnits) {
  struct Case {
    std::string name;
    std::vector<std::string> pages;
    std::vector<int64_t> want;
  };
  // Each offset adds the previous page's length plus 2 for the blank line. "abc" gives 3+2=5, then
  // "de" gives 5+2+2=9, and "a😀" is 1+2 units, so 3+2=5. An empty page still adds its separator:
  // 2+2=4, then 4+0+2=6.
  const Case cases[] = {
      {"ascii", {"abc", "de", "f"}, {0, 5, 9}},
      {"accents take one unit, not two bytes", {"été", "x"}, {0, 5}},
      {"Han takes one unit, not three bytes", {"合同", "x"}, {0, 4}},
      {"beyond the BMP takes two units", {"a😀", "x"}, {0, 5}},
      {"an empty page keeps its place", {"ab", "", "c"}, {0, 4, 6}},
      {"one page", {"only"}, {0}},
      {"no pages", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageText> pages;
    for (const auto& text : c.pages) pages.push_back({text, 1});
    const OcrResult result = assemble_ocr_result(pages);
    EXPECT_EQ(result.page_offsets, c.want);
    EXPECT_EQ(result.pages, c.pages.size());
  }
}

TEST(OcrResult, PagesAreApartByOneBlankLine) {
  const OcrResult result = assemble_ocr_result({{"one", 1}, {"two", 1}});
  EXPECT_EQ(result.text, "one\n\ntwo");
}

TEST(OcrResult, ConfidenceWeighsPagesByTheirTextAndIgnoresEmptyOnes) {
  struct Case {
    std::string name;
    std::vector<PageText> pages;
    double want;
  };
  // Confidence is weighted by length: (6×1.0 + 2×0.2)/8 = 0.8. A page with no text carries no
  // weight, and with no text at all the result is 0 rather than a division by zero.
  const Case cases[] = {
      {"equal pages", {{"aaaa", 1.0}, {"bbbb", 0.5}}, 0.75},
      {"longer page counts more", {{"aaaaaa", 1.0}, {"bb", 0.2}}, 0.8},
      {"an empty page does not pull it down", {{"abc", 0.9}, {"", 0.0}}, 0.9},
      {"no text at all", {{"", 0.0}}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(assemble_ocr_result(c.pages).confidence, c.want);
  }
}

// The languages the text shows, whether a text layer or a reading, with the
// ones the whole text shows first; a page that gave no text names none.
TEST(OcrResult, LanguagesAreThoseTheTextShowsMainOnesFirst) {
  std::string manual;
  for (int i = 0; i < 20; ++i)
    manual += "the boiler is bled at the valve of the radiator and the gauge ";
  struct Case {
    std::string name;
    std::vector<PageText> pages;
    std::vector<std::string> want;
  };
  // A page's own language is kept even when the whole text is dominated by another. The 20 English
  // lines outweigh the two Han characters, yet "chi_sim" is still named, after the main language.
  const Case cases[] = {
      {"an English page", {{"the rent of the flat is due at the end of the month", 0.9}}, {"eng"}},
      {"a French page", {{"le loyer est dû à la fin du mois pour la maison", 0.9}}, {"fra"}},
      {"French text layer beside a Chinese scan",
       {{"le contrat de la maison est signé par les parties", 1}, {"房屋租赁合同", 0.9}},
       {"fra", "chi_sim"}},
      {"a short Chinese page the English ones drown",
       {{manual, 1}, {"合同", 0.9}},
       {"eng", "chi_sim"}},
      {"a blank scan", {{"", 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assemble_ocr_result(c.pages).languages_detected, c.want);
  }
}

TEST(OcrResult, ReplyAlwaysCarriesEveryMember) {
  const auto reply = assemble_ocr_result({}).to_json();
  // Even with no pages, every member is present with an empty value, and the confidence serialises
  // as a floating-point 0.0.
  EXPECT_EQ(
      reply.dump(),
      R"({"text":"","confidence":0.0,"languages_detected":[],"pages":0,"page_offsets":[],"warnings":[]})");
}

}  // namespace
}  // namespace kestrova::sidecar
