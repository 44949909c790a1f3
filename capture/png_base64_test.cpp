/*
 * Checks the size rule and the path through png_base64 without an image library. A fake encoder
 * answers with the size it was given as text, so the Base64 result shows which picture reached it,
 * and its error strings make either step fail on demand.
 */
#include "capture/png_base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"

namespace velmo::capture {
namespace {

TEST(PngSize, WidthAbove1600ScalesWithTruncatedSinglePrecisionHeight) {
  struct Case {
    int width, height;
    ImageSize expected;
  };
  const Case cases[] = {
      {1600, 1000, {1600, 1000}},  // the limit itself keeps its size
      {800, 600, {800, 600}},      //
      {1601, 1000, {1600, 999}},   // 999.38
      {3024, 1964, {1600, 1039}},  // 1039.15
      {2880, 1800, {1600, 1000}},  // a Retina display
      {1000000, 1, {1600, 1}},     // 0.0016 would be 0: raised to 1
      {1601, 0, {1600, 1}},        //
  };
  for (const auto& c : cases) {
    EXPECT_EQ(png_size_for(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// Writes "png WxH" for the picture it is given, so a test can tell what reached the encoder.
class RecordingEncoder : public ImageEncoder {
 public:
  // One entry for each scale call, failed ones too, since the size is stored before the error is
  // looked at.
  std::vector<ImageSize> scaled_to;
  // While an error string is empty its step succeeds; otherwise the step fails with that text.
  std::string scale_error;
  std::string encode_error;

  Result<RgbaImage> scale(const PixelView&, int width, int height) override {
    scaled_to.push_back({width, height});
    if (!scale_error.empty()) return Result<RgbaImage>::fail(scale_error);
    return Result<RgbaImage>::ok(RgbaImage::blank(width, height));
  }
  Result<std::string> encode_png(const PixelView& image) override {
    if (!encode_error.empty()) return Result<std::string>::fail(encode_error);
    return Result<std::string>::ok("png " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
};

TEST(PngBase64, ScalesOnlyWideImagesAndPassesLibraryErrorsOn) {
  RecordingEncoder encoder;
  // The picture is a temporary that lives until the call returns, which is enough because the
  // result is text of its own.
  auto narrow = png_base64(RgbaImage::blank(1600, 10), encoder);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow.value(), base64_encode("png 1600x10"));
  EXPECT_TRUE(encoder.scaled_to.empty());

  auto wide = png_base64(RgbaImage::blank(3024, 1964), encoder);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide.value(), base64_encode("png 1600x1039"));
  // The encoder is shared by all the calls here, so a count of 1 covers the narrow picture as
  // well.
  ASSERT_EQ(encoder.scaled_to.size(), 1u);

  encoder.encode_error = "Insufficient memory to save PNG file";
  auto failed = png_base64(RgbaImage::blank(10, 10), encoder);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Insufficient memory to save PNG file");

  encoder.scale_error = "There was not enough memory to scale the screenshot.";
  // encode_error is still set, so getting the scaling message back shows that a failed scale ends
  // the call before anything is encoded.
  failed = png_base64(RgbaImage::blank(2000, 10), encoder);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "There was not enough memory to scale the screenshot.");
}

}  // namespace
}  // namespace velmo::capture
