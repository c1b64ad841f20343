#include "sidecar/ocr/tiff_gray_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "sidecar/ocr/page_picture.h"
#include "support/huge_pages.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::PageInk;

// The mean of the `side` x `side` square at (`left`, `top`) of a grey picture.
double square_mean(Pix* gray, int left, int top, int side) {
  double sum = 0;
  for (int y = top; y < top + side; ++y)
    for (int x = left; x < left + side; ++x) {
      l_uint32 value = 0;
      pixGetPixel(gray, x, y, &value);
      sum += value;
    }
  return sum / (side * side);
}

// Each pixel read by rows is the mean of its square of the page as leptonica
// decodes it whole, whatever the page is stored as.
TEST(TiffGrayReader, ReadsEachPixelAsTheMeanOfItsSquare) {
  constexpr int kReduction = 3;
  const std::pair<std::string, PageInk> inks[] = {
      {"bilevel", PageInk::kBilevel}, {"grey", PageInk::kGray}, {"colour", PageInk::kColour}};
  for (const auto& [name, ink] : inks) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    const auto file = dir / "page.tif";
    testing::write_huge_page(file, testing::english_invoice_lines(),
                             {.width = 3000, .height = 2000, .ink = ink});
    ASSERT_TRUE(tiff_page_reads_by_rows(file, 0));
    const PixPtr read = read_tiff_gray(file, 0, kReduction);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(pixGetDepth(read.get()), 8);
    ASSERT_EQ(pixGetWidth(read.get()), 1000);
    ASSERT_EQ(pixGetHeight(read.get()), 666);
    EXPECT_EQ(pixGetXRes(read.get()), 100);
    const PixPtr decoded(pixReadTiff(file.c_str(), 0));
    ASSERT_NE(decoded, nullptr);
    const PixPtr whole(pixConvertTo8(decoded.get(), 0));
    int inked = 0;
    for (int y = 0; y < 666; y += 3)
      for (int x = 0; x < 1000; x += 3) {
        l_uint32 value = 0;
        pixGetPixel(read.get(), x, y, &value);
        const double want = square_mean(whole.get(), x * kReduction, y * kReduction, kReduction);
        ASSERT_NEAR(value, want, 4) << "at " << x << ", " << y;
        inked += value < 128;
      }
    EXPECT_GT(inked, 0) << "the page's text is lost";
  }
}

// A bilevel page past what is read whole, stored in strips, is read a row at
// a time and brought down by halves; one within it stays bilevel. Either is
// then brought within what recognition reads, in grey.
TEST(TiffGrayReader, BringsALargeStripPageDownToWhatRecognitionReads) {
  struct Case {
    std::string name;
    int width, height;
    int read_width, read_height, read_depth;
  };
  const Case cases[] = {
      {"a plan of 60 million pixels", 10'000, 6'000, 5'000, 3'000, 8},
      {"an A3 drawing of 15 million pixels", 4'900, 3'000, 4'900, 3'000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto file = dir / "plan.tif";
    testing::write_huge_page(file, testing::english_invoice_lines(),
                             {.width = c.width, .height = c.height, .ink = PageInk::kBilevel});
    PixPtr page = read_tiff_page_picture(file, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pixGetWidth(page.get()), c.read_width);
    EXPECT_EQ(pixGetHeight(page.get()), c.read_height);
    EXPECT_EQ(pixGetDepth(page.get()), c.read_depth);
    page = within_recognition_bound(std::move(page));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pixGetDepth(page.get()), 8);
    const int64_t pixels = int64_t{pixGetWidth(page.get())} * pixGetHeight(page.get());
    EXPECT_LE(pixels, kMaxRecognisedPixels);
    EXPECT_GT(pixels, kMaxRecognisedPixels * 95 / 100);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
