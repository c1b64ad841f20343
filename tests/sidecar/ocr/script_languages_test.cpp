#include "sidecar/ocr/script_languages.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "sidecar/ocr/document_ocr.h"
#include "sidecar/ocr/page_picture.h"
#include "sidecar/ocr/text_recognizer.h"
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

// Orientation detection is rarely sure of a Chinese page's script, and has
// too few characters on a short one to tell at all: the page is read with
// Chinese alone all the same, whichever script the page before it was in.
TEST(ScriptLanguages, ReadsAChinesePageAsChineseWhicheverPageCameBefore) {
  struct Turn {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> languages;
    double at_least = 0.97;
  };
  const std::vector<std::string> short_chinese = {"收据", "今收到王建国交来房租人民币五千元整"};
  const Turn turns[] = {
      {"English invoice", testing::english_invoice_lines(), {"eng"}},
      {"Chinese lease after an English page", testing::chinese_lease_lines(), {"chi_sim"}},
      {"French certificate after a Chinese page", testing::french_certificate_lines(), {"fra"}},
      // 千 may come back as 干, a stroke apart, with any language.
      {"short Chinese receipt after a French page", short_chinese, {"chi_sim"}, 0.94},
      {"Chinese lease after a Chinese page", testing::chinese_lease_lines(), {"chi_sim"}},
  };
  TextRecognizer recognizer;
  testing::TempDir dir;
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.name);
    testing::write_text_png(dir / "page.png", turn.lines);
    Pix* picture = pixRead((dir / "page.png").c_str());
    ASSERT_NE(picture, nullptr);
    const PageText page =
        recognizer.read_picture(picture, ReadingDeadline::in(std::chrono::hours(1)));
    pixDestroy(&picture);
    const std::string want = testing::joined_lines(turn.lines);
    const bool chinese = turn.languages.front() == "chi_sim";
    EXPECT_GE(chinese ? testing::character_accuracy(want, page.text)
                      : testing::word_accuracy(want, page.text),
              turn.at_least)
        << page.text;
    EXPECT_EQ(assemble_ocr_result({page}).languages_detected, turn.languages) << page.text;
  }
}

// A small picture, stating no resolution, drawn with `text_pixels` high lines
// as `SmallPicture` says, read by a recogniser whose last sure page was
// English: the Latin languages read it first.
struct SmallPicture {
  std::string name;
  std::vector<std::string> lines;
  int width;
  int height;
  double text_pixels;
  bool framed = false;
};

OcrResult read_after_an_english_page(const SmallPicture& small, const testing::TempDir& dir) {
  TextRecognizer recognizer;
  const auto deadline = ReadingDeadline::in(std::chrono::hours(1));
  testing::write_text_png(dir / "english.png", testing::english_invoice_lines());
  const PixPtr english = read_page_picture(dir / "english.png", IFF_PNG);
  recognizer.read_picture(english.get(), deadline);
  testing::write_small_picture(dir / "small.png", small.lines, small.width, small.height,
                               small.text_pixels, small.framed);
  const PixPtr picture = read_page_picture(dir / "small.png", IFF_PNG);
  if (!picture) throw std::runtime_error("cannot read back " + small.name);
  return assemble_ocr_result({recognizer.read_picture(picture.get(), deadline)});
}

// Orientation detection cannot tell the script of a few characters, the
// Latin languages read them as nothing or as a few letters, and the page's
// automatic layout analysis finds no text in a picture hardly larger than its
// words: the words come back all the same, as Chinese.
TEST(ScriptLanguages, ReadsASmallPictureOfAFewChineseWordsAsChinese) {
  const SmallPicture pictures[] = {
      {"a shop sign of two characters", {"银行"}, 200, 100, 56},
      {"a sign the Latin languages read as letters", {"入口"}, 200, 100, 40},
      {"a sign of two characters filling it", {"超市"}, 200, 100, 72},
      // The Latin languages read it confidently as "2915", in digits as wide as tall.
      {"a sign on a framed board", {"药店"}, 240, 100, 48, true},
      {"a screenshot of a sentence at screen size", {"今天下午三点开会"}, 200, 40, 16},
      {"a screenshot of a longer sentence", {"会议改到下周一上午"}, 220, 40, 16},
  };
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.name);
    testing::TempDir dir;
    const OcrResult result = read_after_an_english_page(picture, dir);
    EXPECT_EQ(result.text, testing::joined_lines(picture.lines));
    EXPECT_EQ(result.languages_detected, std::vector<std::string>{"chi_sim"}) << result.text;
  }
}

// The Chinese reading a small picture may get is taken only for Chinese: Latin
// words stay Latin, and the dashes of a drawing, which Chinese reads as "一",
// are no Chinese.
TEST(ScriptLanguages, KeepsSmallPicturesOfLatinWordsOrDashesOutOfChinese) {
  struct Case {
    SmallPicture picture;
    std::string text;  // what must come back; empty: anything but Chinese
  };
  const Case cases[] = {
      {{"a screenshot of English words", {"Meeting moved to Friday"}, 260, 40, 16},
       "Meeting moved to Friday"},
      {{"a sign of one English word", {"EXIT"}, 200, 100, 56}, "EXIT"},
      {{"a framed sign of one English word", {"EXIT"}, 200, 100, 56, true}, "EXIT"},
      {{"a drawing of dashes between two letters", {"A — — — B"}, 240, 60, 20}, ""},
      {{"a drawing of dashes about a number", {"— — 12 — —"}, 200, 60, 20}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture.name);
    testing::TempDir dir;
    const OcrResult result = read_after_an_english_page(c.picture, dir);
    if (!c.text.empty()) {
      EXPECT_EQ(result.text, c.text);
      EXPECT_EQ(result.languages_detected, std::vector<std::string>{"eng"});
    }
    EXPECT_EQ(
        std::count(result.languages_detected.begin(), result.languages_detected.end(), "chi_sim"),
        0)
        << result.text;
  }
}

}  // namespace
}  // namespace kestrova::sidecar
