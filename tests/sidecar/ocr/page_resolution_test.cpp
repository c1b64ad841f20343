#include "sidecar/ocr/page_resolution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/ocr/document_ocr.h"
#include "support/document_fixtures.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"
#include "support/text_accuracy.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;

PixPtr picture_of(const std::filesystem::path& file) {
  return PixPtr(pixConvertTo8(PixPtr(pixRead(file.c_str())).get(), 0));
}

OcrResult read(const std::filesystem::path& file) {
  return read_document_text(
      file, [](uint32_t, uint32_t) {}, ReadingDeadline::in(std::chrono::hours(1)));
}

// A page's text shows its resolution: a photo taken twice as close shows
// letters twice as tall.
TEST(PageResolution, EstimatesTheResolutionOfAPageThatStatesNoneFromItsLetters) {
  TempDir dir;
  const auto lines = testing::english_invoice_lines();
  testing::write_unstated_resolution_photo(dir / "near.png", lines, 300, 0);
  testing::write_unstated_resolution_photo(dir / "far.png", lines, 150, 0);
  const PixPtr near = picture_of(dir / "near.png");
  const PixPtr far = picture_of(dir / "far.png");
  ASSERT_TRUE(near && far);
  ASSERT_EQ(pixGetXRes(far.get()), 0);
  const int near_dpi = reading_resolution(near.get());
  const int far_dpi = reading_resolution(far.get());
  EXPECT_NEAR(static_cast<double>(far_dpi) / near_dpi, 0.5, 0.08) << far_dpi << " " << near_dpi;
  EXPECT_GT(far_dpi, 150);  // 16-point text, larger than the body text taken as usual
  EXPECT_LT(far_dpi, 450);
}

// A phone sees the grain of paper as specks, on a page of large type nearly
// as many as the shapes of its letters: the usual shape, a speck or a stroke
// of a Han character, took the Chinese photo for one of 136 dpi, which read
// less of it than the command. The 16-point lines at 150 dpi are as tall as
// 10-point ones at 240 dpi; the tesseract command estimates 320 to 380.
TEST(PageResolution, EstimatesAndReadsAGrainyPhotoByItsLetters) {
  struct Case {
    std::vector<std::string> lines;
    double (*accuracy)(std::string_view, std::string_view);
    double least_accuracy;  // what the command reads: the grain costs it a few words too
  };
  const Case cases[] = {{testing::english_invoice_lines(), testing::word_accuracy, 0.84},
                        {testing::chinese_lease_lines(), testing::character_accuracy, 0.82}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    TempDir dir;
    testing::write_unstated_resolution_photo(dir / "photo.png", c.lines, 150, 0, 300);
    const PixPtr photo = picture_of(dir / "photo.png");
    ASSERT_NE(photo, nullptr);
    const int dpi = reading_resolution(photo.get());
    EXPECT_GT(dpi, 250);
    EXPECT_LT(dpi, 450);
    const OcrResult result = read(dir / "photo.png");
    EXPECT_GE(c.accuracy(testing::joined_lines(c.lines), result.text), c.least_accuracy)
        << result.text;
  }
}

// A resolution the file states is believed when credible; a blank page shows
// none and is read as a scan.
TEST(PageResolution, TakesACredibleStatedResolutionAndReadsABlankPageAsAScan) {
  TempDir dir;
  testing::write_unstated_resolution_photo(dir / "page.png", testing::english_invoice_lines(), 150,
                                           0);
  const PixPtr page = picture_of(dir / "page.png");
  ASSERT_NE(page, nullptr);
  const int estimated = reading_resolution(page.get());
  struct Case {
    int stated;
    int want;
  };
  // A JFIF density of 1:1 without a unit reads as 1 dpi.
  for (const Case c : {Case{200, 200}, Case{1, estimated}, Case{72, 72}, Case{9600, estimated}}) {
    SCOPED_TRACE(c.stated);
    pixSetResolution(page.get(), c.stated, c.stated);
    EXPECT_EQ(reading_resolution(page.get()), c.want);
  }
  const PixPtr blank(pixCreate(1200, 1600, 8));
  pixSetAllArbitrary(blank.get(), 255);
  EXPECT_EQ(reading_resolution(blank.get()), 300);
}

// Phones and screenshots state no resolution. Read as a 300 dpi scan, a
// photo's letters are specks to the straightening, which then finds no line
// on a page held askew, and the page comes back as garbage. The 16-point
// lines at 72 dpi are as large as 10-point print photographed at 115 dpi.
TEST(PageResolution, ReadsAPhotoThatStatesNoResolutionAsFullyAsAScan) {
  struct Case {
    std::string file;
    double dpi;
    double degrees;
  };
  const Case cases[] = {
      {"photo.png", 150, 0},
      {"photo.jpg", 150, 0},
      {"photo.png", 72, 10},
      {"photo.jpg", 72, -10},
  };
  const auto lines = testing::english_invoice_lines();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " at " + std::to_string(c.dpi) + " dpi, " + std::to_string(c.degrees) +
                 " degrees");
    TempDir dir;
    testing::write_unstated_resolution_photo(dir / c.file, lines, c.dpi, c.degrees);
    const OcrResult result = read(dir / c.file);
    // A word or two of the low-resolution JPEG read a letter off; as a scan, none.
    EXPECT_GE(testing::word_accuracy(testing::joined_lines(lines), result.text), 0.9)
        << result.text;
  }
}

}  // namespace
}  // namespace kestrova::sidecar
