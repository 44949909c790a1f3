/*
 * Runs the real encoder on pictures of known colours. One test sends them through png_base64 and
 * decodes the text again to check size, format and colours; the other calls scale directly to see
 * how neighbouring pixels are mixed.
 */
#include "capture/pixbuf_png.h"

#include <gtest/gtest.h>

#include <array>

#include "capture/png_base64.h"
#include "capture/png_test_support.h"

namespace velmo::capture {
namespace {

using testing::decode_png_base64;

// Left half red, right half blue.
RgbaImage two_halves(int width, int height) {
  RgbaImage image = RgbaImage::blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // Integer division gives an odd middle column to the right: 1601 wide has 800 red columns
      // and 801 blue.
      const bool left = x < width / 2;
      p[0] = left ? 220 : 10;
      p[1] = 30;
      p[2] = left ? 10 : 200;
      p[3] = 255;
    }
  }
  return image;
}

TEST(PixbufPng, RealPngOfTheRuledSizeWithTheSameColours) {
  struct Case {
    int width, height, png_width, png_height;
  };
  // Heights are cut off, not rounded: 3 * 1600 / 1601 is 2.998 and gives 2, while 20000x1 would
  // give 0.08 and is raised to 1.
  const Case cases[] = {
      {1600, 4, 1600, 4},
      {1601, 3, 1600, 2},
      {20000, 1, 1600, 1},
      {3024, 1964, 1600, 1039},
  };
  PixbufPng encoder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto text = png_base64(two_halves(c.width, c.height), encoder);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text.value().find_first_of("\r\n"), std::string::npos);
    const auto png = decode_png_base64(text.value());
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, 6);  // RGBA
    EXPECT_EQ(png.interlace, 0);
    ASSERT_EQ(png.width, c.png_width);
    ASSERT_EQ(png.height, c.png_height);
    // Both samples lie ten columns in from the sides, far from the middle, where scaling mixes red
    // and blue.
    EXPECT_EQ(png.pixel(10, 0), (std::array<int, 4>{220, 30, 10, 255}));
    EXPECT_EQ(png.pixel(c.png_width - 10, c.png_height - 1), (std::array<int, 4>{10, 30, 200, 255}));
  }
}

TEST(PixbufPng, ScalingBlendsLinearlyAcrossAnEdge) {
  // Two columns, black and white, made one: a linear filter gives grey, not either neighbour.
  RgbaImage image = RgbaImage::blank(2, 1);
  // The mean of 0 and 255 is 127.5; the tolerance of 2 leaves room for rounding.
  image.pixels = {0, 0, 0, 255, 255, 255, 255, 255};
  PixbufPng encoder;
  auto scaled = encoder.scale(image, 1, 1);
  ASSERT_TRUE(scaled) << scaled.error();
  EXPECT_NEAR(scaled.value().pixels[0], 128, 2);
}

}  // namespace
}  // namespace velmo::capture
