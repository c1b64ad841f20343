#include "sidecar/ocr/page_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using Grid = std::vector<std::vector<int>>;

PixPtr picture_of(const Grid& rows) {
  PixPtr picture(pixCreate(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 8));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      pixSetPixel(picture.get(), static_cast<int>(x), static_cast<int>(y), rows[y][x]);
  return picture;
}

Grid grid_of(Pix* picture) {
  Grid rows(static_cast<size_t>(pixGetHeight(picture)));
  for (int y = 0; y < pixGetHeight(picture); ++y)
    for (int x = 0; x < pixGetWidth(picture); ++x) {
      l_uint32 value = 0;
      pixGetPixel(picture, x, y, &value);
      rows[static_cast<size_t>(y)].push_back(static_cast<int>(value));
    }
  return rows;
}

// The pixels a camera stores for the upright picture {{1, 2, 3}, {4, 5, 6}}
// under each tag, as the EXIF standard draws them.
TEST(PagePicture, ShowsStoredPixelsUprightForEveryExifOrientation) {
  const Grid upright = {{1, 2, 3}, {4, 5, 6}};
  const std::pair<int, Grid> stored[] = {
      {1, {{1, 2, 3}, {4, 5, 6}}},   {2, {{3, 2, 1}, {6, 5, 4}}},   {3, {{6, 5, 4}, {3, 2, 1}}},
      {4, {{4, 5, 6}, {1, 2, 3}}},   {5, {{1, 4}, {2, 5}, {3, 6}}}, {6, {{3, 6}, {2, 5}, {1, 4}}},
      {7, {{6, 3}, {5, 2}, {4, 1}}}, {8, {{4, 1}, {5, 2}, {6, 3}}},
  };
  for (const auto& [orientation, pixels] : stored) {
    SCOPED_TRACE(orientation);
    const PixPtr shown = apply_exif_orientation(picture_of(pixels), orientation);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(grid_of(shown.get()), upright);
  }
}

// A colour page far past what recognition needs is read grey at half its
// size: the ink stays where it was and the paper's colour becomes its grey.
TEST(PagePicture, ReadsAnOversizedColourPageGreyAtHalfSize) {
  constexpr int kWidth = 5000, kHeight = 4002;  // just past the bound
  ASSERT_GT(int64_t{kWidth} * kHeight, kMaxReadingPixels);
  PixPtr page(pixCreate(kWidth, kHeight, 32));
  pixSetAllArbitrary(page.get(), 0xFAF3DB00);  // cream paper: red 250, green 243, blue 219
  pixRasterop(page.get(), 0, 0, 1000, 800, PIX_CLR, nullptr, 0, 0);  // ink in the top left
  testing::TempDir dir;
  const std::pair<std::string, int> files[] = {
      {"page.png", IFF_PNG}, {"page.jpg", IFF_JFIF_JPEG}, {"page.bmp", IFF_BMP}};
  for (const auto& [name, format] : files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(pixWrite((dir / name).c_str(), page.get(), format), 0);
    const PixPtr read = read_page_picture(dir / name, format);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(pixGetDepth(read.get()), 8);
    EXPECT_EQ(pixGetWidth(read.get()), kWidth / 2);
    EXPECT_EQ(pixGetHeight(read.get()), kHeight / 2);
    l_uint32 ink = 255, paper = 0;
    pixGetPixel(read.get(), 200, 200, &ink);
    pixGetPixel(read.get(), 2000, 1500, &paper);
    EXPECT_LT(ink, 20u);
    EXPECT_NEAR(static_cast<int>(paper), 242, 4);
  }
}

TEST(PagePicture, KeepsAPageOfReadableSizeWhole) {
  const std::pair<int64_t, int64_t> sizes[] = {{2480, 3508}, {4961, 4000}};
  for (const auto& [width, height] : sizes) EXPECT_EQ(reduction_for(width, height), 1);
  EXPECT_EQ(reduction_for(4961, 7016), 2);   // A4 at 600 dpi
  EXPECT_EQ(reduction_for(9922, 14032), 4);  // A4 at 1200 dpi
}

}  // namespace
}  // namespace kestrova::sidecar
