#include "sidecar/ocr/script_languages.h"

#include <gtest/gtest.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sidecar/ocr/document_ocr.h"
#include "support/document_fixtures.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"
#include "support/text_accuracy.h"

namespace kestrova::sidecar {
namespace {

bool has_han(std::string_view text) {
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    UErrorCode status = U_ZERO_ERROR;
    if (c >= 0 && uscript_getScript(c, &status) == USCRIPT_HAN) return true;
  }
  return false;
}

// Each page is read with its own script's languages: French keeps its
// accents, Chinese its names, and a Latin page gains no stray Han character.
TEST(ScriptLanguages, ReadsEachPageWithTheLanguagesOfItsScript) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    double (*accuracy)(std::string_view, std::string_view);
    double at_least;
    std::vector<std::string> kept;
    std::string main_language;
    bool han;
  };
  const Case cases[] = {
      {"French certificate",
       testing::french_certificate_lines(),
       testing::word_accuracy,
       0.95,
       {"RÉSIDENCE", "Hélène Lefèvre", "à", "reçu", "août", "Forêt"},
       "fra",
       false},
      {"Chinese lease",
       testing::chinese_lease_lines(),
       testing::character_accuracy,
       0.96,
       {"王建国", "出租方", "承租方"},
       "chi_sim",
       true},
      {"English invoice",
       testing::english_invoice_lines(),
       testing::word_accuracy,
       0.95,
       {"Brightwater Plumbing", "412.50"},
       "eng",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::write_text_png(dir / "page.png", c.lines);
    const OcrResult result = read_document_text(
        dir / "page.png", [](uint32_t, uint32_t) {}, ReadingDeadline::in(std::chrono::hours(1)));
    EXPECT_GE(c.accuracy(testing::joined_lines(c.lines), result.text), c.at_least) << result.text;
    for (const auto& part : c.kept)
      EXPECT_NE(result.text.find(part), std::string::npos) << part << " in " << result.text;
    EXPECT_EQ(has_han(result.text), c.han) << result.text;
    ASSERT_FALSE(result.languages_detected.empty());
    EXPECT_EQ(result.languages_detected.front(), c.main_language);
    const bool read_as_chinese =
        std::count(result.languages_detected.begin(), result.languages_detected.end(), "chi_sim");
    EXPECT_EQ(read_as_chinese, c.han);
  }
}

TEST(ScriptLanguages, APageOfBothScriptsKeepsEveryLanguage) {
  testing::TempDir dir;
  testing::write_text_png(
      dir / "page.png", {"房屋租赁合同", "出租方：李娜  承租方：王建国",
                         "Lease agreement between the parties", "Signed in Lyon on 1 March 2024",
                         "第三条 每月租金为人民币五千元", "Rent is due on the fifth of the month"});
  const OcrResult result = read_document_text(
      dir / "page.png", [](uint32_t, uint32_t) {}, ReadingDeadline::in(std::chrono::hours(1)));
  for (const auto* part : {"房屋租赁合同", "王建国", "Lease agreement", "fifth of the month"})
    EXPECT_NE(result.text.find(part), std::string::npos) << part << " in " << result.text;
  EXPECT_NE(
      std::count(result.languages_detected.begin(), result.languages_detected.end(), "chi_sim"), 0);
  EXPECT_NE(std::count(result.languages_detected.begin(), result.languages_detected.end(), "eng"),
            0);
}

}  // namespace
}  // namespace kestrova::sidecar
