#include "sidecar/ocr/page_skew.h"

#include <gtest/gtest.h>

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

using testing::TempDir;

OcrResult read(const std::filesystem::path& file) {
  return read_document_text(
      file, [](uint32_t, uint32_t) {}, ReadingDeadline::in(std::chrono::hours(1)));
}

PixPtr picture_of(const std::filesystem::path& file) {
  return PixPtr(pixConvertTo8(PixPtr(pixRead(file.c_str())).get(), 0));
}

// Recognition finds a few words on lines seven degrees askew and none past
// eight; straightened, the page reads as a level one does. A phone held by
// hand is often 15 to 20 degrees off.
TEST(PageSkew, ReadsAPageFedAskewEitherWay) {
  struct Case {
    std::string file;
    std::vector<std::string> lines;
    double degrees;
    double (*accuracy)(std::string_view, std::string_view);
  };
  const auto english = testing::english_invoice_lines();
  const auto chinese = testing::chinese_lease_lines();
  const Case cases[] = {
      {"scan.png", english, -10, testing::word_accuracy},
      {"scan.png", english, -7, testing::word_accuracy},
      {"scan.png", english, 5, testing::word_accuracy},
      {"scan.png", english, 8, testing::word_accuracy},
      {"scan.png", english, 10, testing::word_accuracy},
      {"scan.png", english, -14, testing::word_accuracy},
      {"scan.png", english, 15, testing::word_accuracy},
      {"scan.png", english, -15, testing::word_accuracy},
      {"scan.png", english, 20, testing::word_accuracy},
      {"scan.png", english, -20, testing::word_accuracy},
      {"scan.png", chinese, 15, testing::character_accuracy},
      {"scan.png", chinese, 5, testing::character_accuracy},
      {"scan.png", chinese, -8, testing::character_accuracy},
      {"scan.tif", english, 8, testing::word_accuracy},
      {"scan.pdf", english, -10, testing::word_accuracy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " at " + std::to_string(c.degrees) + " degrees: " + c.lines.front());
    TempDir dir;
    testing::write_askew_scan(dir / c.file, c.lines, c.degrees);
    const OcrResult result = read(dir / c.file);
    EXPECT_GE(c.accuracy(testing::joined_lines(c.lines), result.text), 0.95) << result.text;
    EXPECT_GT(result.confidence, 0.85);
  }
}

// A receipt's small type, reduced for the sweep that finds its slope, shows
// the exact slope but less surely than a page of text does: the receipt is
// turned level once it reads poorly as it lies, which it does past a few
// degrees.
TEST(PageSkew, ReadsAReceiptHeldAskew) {
  const auto lines = testing::cafe_receipt_lines();
  for (const double degrees : {8.0, -8.0, 12.0, -15.0}) {
    SCOPED_TRACE(std::to_string(degrees) + " degrees");
    TempDir dir;
    testing::write_askew_receipt(dir / "receipt.png", lines, degrees);
    const OcrResult result = read(dir / "receipt.png");
    EXPECT_GE(testing::word_accuracy(testing::joined_lines(lines), result.text), 0.95)
        << result.text;
    EXPECT_GT(result.confidence, 0.85);
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  }
}

// A page that shows text but reads as none (here a receipt held at 45
// degrees, past the widest skew looked for) is no plain success, as a
// blank page is.
TEST(PageSkew, SaysWhenAPageWithInkReadsAsNoText) {
  TempDir dir;
  testing::write_askew_receipt(dir / "sideways.png", testing::cafe_receipt_lines(), 45);
  testing::write_text_png(dir / "blank.png", {});
  const OcrResult unread = read(dir / "sideways.png");
  EXPECT_EQ(unread.text, "");
  EXPECT_EQ(unread.warnings,
            std::vector<std::string>{"page 1 shows ink, but no text could be recognised on it"});
  const OcrResult blank = read(dir / "blank.png");
  EXPECT_EQ(blank.text, "");
  EXPECT_TRUE(blank.warnings.empty()) << blank.warnings.front();
}

// A level page is read as it is, not blurred by a turn of a fraction of a
// degree; a straightened page is level.
TEST(PageSkew, TurnsOnlyAPageWhoseLinesClimbOrFall) {
  TempDir dir;
  testing::write_askew_scan(dir / "level.png", testing::english_invoice_lines(), 0);
  testing::write_askew_scan(dir / "askew.png", testing::english_invoice_lines(), 8);
  const PixPtr level = picture_of(dir / "level.png");
  const PixPtr askew = picture_of(dir / "askew.png");
  ASSERT_TRUE(level && askew);
  EXPECT_EQ(straightened(level.get(), 300), nullptr);
  const PixPtr straight = straightened(askew.get(), 300);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straightened(straight.get(), 300), nullptr);
}

}  // namespace
}  // namespace kestrova::sidecar
