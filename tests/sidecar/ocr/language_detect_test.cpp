/*
 * Tests detect_languages, which turns a text into a list of language codes with the language that
 * dominates first. The cases cover single and mixed scripts, accents as a cue for French, and text
 * with no letters at all. They also check that dashes read as "一" or a lone Han character among
 * Latin words never name Chinese, and that a script making up only a sliver of a long text is
 * dropped.
 */
#include "sidecar/ocr/language_detect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrova::sidecar {
namespace {

TEST(LanguageDetect, NamesTheLanguagesOfTheTextMainFirst) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // Order is part of each expectation: French words outnumber the English clause in the sixth
  // case, so "fra" leads. "Réf. ÉTÉ" shows that accents alone name French on two words. Digits,
  // slashes and a dash name no language, and neither does the empty text.
  const Case cases[] = {
      {"The lease of the flat is signed by the tenant and the owner.", {"eng"}},
      {"Le contrat de location est signé par le locataire et la propriétaire.", {"fra"}},
      {"本合同由甲乙双方签订，自签字之日起生效。", {"chi_sim"}},
      {"本合同由甲乙双方签订并盖章 and the seal", {"chi_sim", "eng"}},
      {"Invoice for the repair of the roof and the gutter, avec la facture", {"eng", "fra"}},
      {"Facture de la réparation du toit et de la gouttière, for the roof of the house",
       {"fra", "eng"}},
      {"Réf. ÉTÉ", {"fra"}},
      {"INVOICE 4471 TOTAL", {"eng"}},
      {"Passport of Li Na 李娜", {"eng", "chi_sim"}},
      {"2024年3月5日", {"chi_sim"}},
      {"12/03/2024 — 250,00", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect_languages(c.text), c.want);
  }
}

// Concatenates `part` `times` times; zero or a negative count gives the empty string.
std::string repeated(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// Recognition reads the dashes of a map or a drawing as "一", and a mark among
// Latin words as some lone Han character: neither is Chinese.
TEST(LanguageDetect, TakesNeitherDashesNorALoneHanCharacterAmongLatinTextForChinese) {
  const std::string cases[] = {
      "Route 一 一 一 Main Street",
      "A一B 一一一 Section C",
      "Drawing 14 scale 1:50 一一 一一 North",
      "Passport of Li 李",
      "Plan 乙 of the ground floor",
      "一一一一一 12 一一",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    // Only the absence of Chinese is checked; which Latin language is named, if any, is left open.
    EXPECT_THAT(detect_languages(text), ::testing::Not(::testing::Contains("chi_sim")));
  }
}

// A few characters of another script that recognition reads from specks and
// strokes name no language; a real passage does.
TEST(LanguageDetect, IgnoresAScriptBelowASmallShareOfTheLetters) {
  // Each copy holds 33 Latin letters, so this is 33,000 letters; each Chinese copy holds 18 Han
  // characters, so `chinese` is 3,600.
  const std::string english = repeated("The tenant pays the rent on the first day. ", 1000);
  const std::string chinese = repeated("本合同由甲乙双方签订，自签字之日起生效。", 200);
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> want;
  };
  // One Han character among 66,000 letters is dropped, and two letters among 7,200 Han are
  // dropped. The 43 letters of one English sentence beside 3,600 Han characters are still named.
  const Case cases[] = {
      {"one stray Han character in an English scan", english + "李" + english, {"eng"}},
      {"a few stray Latin letters in a Chinese scan", chinese + " l I " + chinese, {"chi_sim"}},
      {"a Chinese paragraph in an English letter", english + chinese, {"eng", "chi_sim"}},
      {"an English sentence in a Chinese contract",
       chinese + "The tenant pays the rent on the first day of the month.",
       {"chi_sim", "eng"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_languages(c.text), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
