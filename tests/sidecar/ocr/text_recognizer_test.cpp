#include "sidecar/ocr/text_recognizer.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <chrono>
#include <string>
#include <utility>

#include "support/document_fixtures.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"
#include "support/text_accuracy.h"

namespace kestrova::sidecar {
namespace {

// A page of many lines can take minutes to recognise: recognition gives up
// between words once the request's time has run out.
TEST(TextRecognizer, StopsRecognisingOnceTheDeadlinePasses) {
  testing::TempDir dir;
  testing::write_text_png(dir / "scan.png", {"Invoice 4471 from Harbour Freight", "Total due 250"});
  Pix* picture = pixRead((dir / "scan.png").c_str());
  ASSERT_NE(picture, nullptr);
  TextRecognizer recognizer;
  const PageText in_time =
      recognizer.read_picture(picture, ReadingDeadline::in(std::chrono::hours(1)));
  const PageText too_late =
      recognizer.read_picture(picture, ReadingDeadline(ReadingDeadline::Clock::now()));
  pixDestroy(&picture);
  EXPECT_NE(in_time.text.find("Harbour Freight"), std::string::npos) << in_time.text;
  EXPECT_EQ(too_late.text.find("Harbour"), std::string::npos) << too_late.text;
}

// A recogniser keeps only the language sets it used last: one that has read
// pages of every script, and freed some sets on the way, still reads each.
TEST(TextRecognizer, ReadsEveryScriptInTurnWithItsLanguagesLoadedAgain) {
  testing::TempDir dir;
  testing::write_text_png(dir / "fr.png", testing::french_certificate_lines());
  testing::write_text_png(dir / "zh.png", testing::chinese_lease_lines());
  testing::write_text_png(dir / "short.png", {"Paid 42"});  // every language: script unknown
  const std::pair<std::string, std::string> turns[] = {{"fr.png", "Hélène"},
                                                       {"zh.png", "王建国"},
                                                       {"short.png", "Paid 42"},
                                                       {"fr.png", "Hélène"},
                                                       {"zh.png", "王建国"}};
  TextRecognizer recognizer;
  for (const auto& [name, wanted] : turns) {
    SCOPED_TRACE(name);
    Pix* picture = pixRead((dir / name).c_str());
    ASSERT_NE(picture, nullptr);
    const PageText page =
        recognizer.read_picture(picture, ReadingDeadline::in(std::chrono::hours(1)));
    pixDestroy(&picture);
    EXPECT_NE(page.text.find(wanted), std::string::npos) << page.text;
  }
}

// A recogniser reads a page first the way the last sure page lay: pages that
// lie another way than the one before are still turned upright.
TEST(TextRecognizer, ReadsPagesLyingEachWayInTurn) {
  const int quarter_turns[] = {2, 2, 0, 1, 3, 2, 0};
  testing::TempDir dir;
  TextRecognizer recognizer;
  for (const int turns : quarter_turns) {
    SCOPED_TRACE(turns);
    testing::write_text_png(dir / "page.png", testing::english_invoice_lines(), turns);
    Pix* picture = pixRead((dir / "page.png").c_str());
    ASSERT_NE(picture, nullptr);
    const PageText page =
        recognizer.read_picture(picture, ReadingDeadline::in(std::chrono::hours(1)));
    pixDestroy(&picture);
    EXPECT_GE(
        testing::word_accuracy(testing::joined_lines(testing::english_invoice_lines()), page.text),
        0.95)
        << page.text;
  }
}

}  // namespace
}  // namespace kestrova::sidecar
