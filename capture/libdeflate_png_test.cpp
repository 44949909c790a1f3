#include "capture/libdeflate_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>

#include "capture/linear_scale.h"
#include "capture/png_base64.h"
#include "capture/png_test_support.h"
#include "common/base64.h"

namespace velmo::capture {
namespace {

using testing::decode_png_base64;

// Left half red, right half blue.
RgbaImage two_halves(int width, int height) {
  RgbaImage image = RgbaImage::blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      const bool left = x < width / 2;
      p[0] = left ? 220 : 10;
      p[1] = 30;
      p[2] = left ? 10 : 200;
      p[3] = 255;
    }
  }
  return image;
}

// What is hard on a scaler and a compressor alike: one-pixel lines (text), hard edges, smooth
// shading, and noise.
RgbaImage busy_picture(int width, int height, bool opaque = true) {
  RgbaImage image = RgbaImage::blank(width, height);
  std::mt19937 noise(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      if (x < width / 3) {
        const bool ink = (x % 7 == 0) || (y % 5 == 0);
        p[0] = ink ? 20 : 250;
        p[1] = ink ? 20 : 250;
        p[2] = ink ? 160 : 250;
      } else if (x < 2 * width / 3) {
        p[0] = static_cast<std::uint8_t>(x * 255 / width);
        p[1] = static_cast<std::uint8_t>(y * 255 / height);
        p[2] = static_cast<std::uint8_t>((x + y) % 256);
      } else {
        p[0] = static_cast<std::uint8_t>(noise());
        p[1] = static_cast<std::uint8_t>(noise());
        p[2] = static_cast<std::uint8_t>(noise());
      }
      p[3] = opaque ? 255 : static_cast<std::uint8_t>(noise());
    }
  }
  return image;
}

// The same picture as an X server hands it out: B, G, R, a junk byte, and padding after each row.
std::vector<std::uint8_t> as_bgrx(const RgbaImage& image, std::size_t stride) {
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(image.height), 0xab);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
      std::uint8_t* q = out.data() + stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 0x5c;
    }
  }
  return out;
}

RgbaImage pixbuf_scaled(const RgbaImage& image, int width, int height) {
  GdkPixbuf* source = gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                               image.height, image.width * 4, nullptr, nullptr);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_BILINEAR);
  RgbaImage out = RgbaImage::blank(width, height);
  const int stride = gdk_pixbuf_get_rowstride(scaled);
  const guchar* rows = gdk_pixbuf_read_pixels(scaled);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * width * 4,
                rows + static_cast<std::size_t>(stride) * y, static_cast<std::size_t>(width) * 4);
  }
  g_object_unref(scaled);
  g_object_unref(source);
  return out;
}

int largest_difference(const RgbaImage& a, const RgbaImage& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
  return largest;
}

TEST(LibdeflatePng, RealPngOfTheRuledSizeWithTheSameColours) {
  struct Case {
    int width, height, png_width, png_height;
  };
  const Case cases[] = {
      {1600, 4, 1600, 4},
      {1601, 3, 1600, 2},
      {20000, 1, 1600, 1},
      {3024, 1964, 1600, 1039},
  };
  LibdeflatePng encoder;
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
    EXPECT_EQ(png.pixel(10, 0), (std::array<int, 4>{220, 30, 10, 255}));
    EXPECT_EQ(png.pixel(c.png_width - 10, c.png_height - 1), (std::array<int, 4>{10, 30, 200, 255}));
  }
}

TEST(LibdeflatePng, ScalingBlendsLinearlyAcrossAnEdge) {
  // Two columns, black and white, made one: a linear filter gives grey, not either neighbour.
  RgbaImage image = RgbaImage::blank(2, 1);
  image.pixels = {0, 0, 0, 255, 255, 255, 255, 255};
  LibdeflatePng encoder;
  auto scaled = encoder.scale(image, 1, 1);
  ASSERT_TRUE(scaled) << scaled.error();
  EXPECT_NEAR(scaled.value().pixels[0], 128, 2);
}

// The scaler replaced gdk-pixbuf's; screenshots must look as they did, shrunk by the screen
// ratios met in practice, by a great deal, along one axis only, and enlarged.
TEST(LinearScale, MatchesGdkPixbufsBilinearFilter) {
  struct Case {
    int width, height, to_width, to_height;
  };
  const Case cases[] = {
      {720, 450, 400, 250},  // 2880 x 1800 to 1600 x 1000, one quarter of it
      {756, 491, 400, 259},  // 3024 x 1964's ratios
      {1601, 9, 1600, 8},    // just over the limit
      {3000, 40, 300, 4},    // by ten
      {500, 3, 1600, 3},     // wider, and height kept
      {37, 23, 100, 61},     // enlarged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                 std::to_string(c.to_width) + "x" + std::to_string(c.to_height));
    const RgbaImage picture = busy_picture(c.width, c.height);
    const RgbaImage ours = scale_linear(picture, c.to_width, c.to_height);
    ASSERT_EQ(ours.pixels.size(), static_cast<std::size_t>(c.to_width) * c.to_height * 4);
    EXPECT_LE(largest_difference(ours, pixbuf_scaled(picture, c.to_width, c.to_height)), 2);

    // Read straight from the X server's layout, padding and junk byte included: the same picture.
    const std::size_t stride = static_cast<std::size_t>(c.width) * 4 + 12;
    const auto bgrx = as_bgrx(picture, stride);
    const RgbaImage from_bgrx = scale_linear(
        PixelView(bgrx.data(), c.width, c.height, stride, PixelOrder::bgrx), c.to_width, c.to_height);
    EXPECT_EQ(from_bgrx.pixels, ours.pixels);
  }
}

TEST(LibdeflatePng, DecodesToExactlyThePixelsGiven) {
  LibdeflatePng encoder;
  // Translucent RGBA keeps its alpha; B, G, R, unused with padded rows becomes opaque RGBA.
  const RgbaImage translucent = busy_picture(301, 77, /*opaque=*/false);
  auto png = encoder.encode_png(translucent);
  ASSERT_TRUE(png) << png.error();
  auto decoded = decode_png_base64(base64_encode(png.value()));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.width, 301);
  ASSERT_EQ(decoded.height, 77);
  EXPECT_EQ(decoded.rgba, std::string(translucent.pixels.begin(), translucent.pixels.end()));

  const RgbaImage opaque = busy_picture(301, 77);
  const std::size_t stride = 301 * 4 + 36;
  const auto bgrx = as_bgrx(opaque, stride);
  png = encoder.encode_png(PixelView(bgrx.data(), 301, 77, stride, PixelOrder::bgrx));
  ASSERT_TRUE(png) << png.error();
  decoded = decode_png_base64(base64_encode(png.value()));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.rgba, std::string(opaque.pixels.begin(), opaque.pixels.end()));

  EXPECT_FALSE(encoder.encode_png(PixelView{}));
  EXPECT_FALSE(encoder.scale(PixelView{}, 10, 10));
}

}  // namespace
}  // namespace velmo::capture
