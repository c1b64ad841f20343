#include "sidecar/ocr/png_gray_reader.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

int gray_at(Pix* picture, int x, int y) {
  l_uint32 value = 0;
  pixGetPixel(picture, x, y, &value);
  return static_cast<int>(value);
}

// Colour is weighed as the eye sees it (green brightest, blue darkest), in
// every way a PNG can hold it; a reduction averages each square.
TEST(PngGrayReader, MixesEveryKindOfPngToGreyAndAveragesWhenReducing) {
  const l_uint32 colours[4] = {0xFF000000, 0x00FF0000, 0x0000FF00, 0xFFFFFF00};  // RGB, A
  PixPtr rgb(pixCreate(4, 2, 32));
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) pixSetPixel(rgb.get(), x, y, colours[x]);
  PixPtr palette(pixConvertRGBToColormap(rgb.get(), 0));
  testing::TempDir dir;
  ASSERT_EQ(pixWrite((dir / "rgb.png").c_str(), rgb.get(), IFF_PNG), 0);
  ASSERT_EQ(pixWrite((dir / "palette.png").c_str(), palette.get(), IFF_PNG), 0);
  const int red = 54, green = 182, blue = 18, white = 255;  // Rec. 709 weights
  for (const auto* name : {"rgb.png", "palette.png"}) {
    SCOPED_TRACE(name);
    const PixPtr whole = read_png_gray(dir / name, 1);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(pixGetDepth(whole.get()), 8);
    const int want[4] = {red, green, blue, white};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(gray_at(whole.get(), x, 1), want[x], 3) << x;
    const PixPtr half = read_png_gray(dir / name, 2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(pixGetWidth(half.get()), 2);
    EXPECT_EQ(pixGetHeight(half.get()), 1);
    EXPECT_NEAR(gray_at(half.get(), 0, 0), (red + green) / 2, 3);
    EXPECT_NEAR(gray_at(half.get(), 1, 0), (blue + white) / 2, 3);
  }
}

// A transparent picture shows as a viewer shows it, on white: the colour
// under full transparency is whatever the program that saved it left.
TEST(PngGrayReader, LaysATransparentPictureOnWhite) {
  const l_uint32 pixels[4] = {0x000000FF, 0x00000000, 0x00000080, 0xFFFFFF00};  // RGB, A
  PixPtr rgba(pixCreate(4, 1, 32));
  pixSetSpp(rgba.get(), 4);
  for (int x = 0; x < 4; ++x) pixSetPixel(rgba.get(), x, 0, pixels[x]);
  testing::TempDir dir;
  ASSERT_EQ(pixWrite((dir / "rgba.png").c_str(), rgba.get(), IFF_PNG), 0);
  const PixPtr read = read_png_gray(dir / "rgba.png", 1);
  ASSERT_NE(read, nullptr);
  const int want[4] = {0, 255, 127, 255};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(gray_at(read.get(), x, 0), want[x], 2) << x;
}

TEST(PngGrayReader, AnswersNothingForAFileThatIsNotAWholePng) {
  testing::TempDir dir;
  testing::write_file(dir / "cut.png", "\x89PNG\r\n\x1a\n");
  testing::write_file(dir / "text.png", "just words");
  for (const auto* name : {"cut.png", "text.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_png_gray(dir / name, 1), nullptr);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
