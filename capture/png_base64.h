#pragma once
// Screenshots leave the program as Base64 text of a PNG at most 1600 pixels wide: that bounds the
// upload to the assistant service and the text handed across the command bridge.
#include <string>
#include <string_view>

#include "capture/image.h"
#include "capture/screen_source.h"
#include "common/result.h"

namespace velmo::capture {

inline constexpr int kMaxPngWidth = 1600;

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size a picture is sent at: wider than 1600 becomes exactly 1600 wide, the height following
// in single precision, truncated, and never 0.
ImageSize png_size_for(int width, int height);

// Scales when needed, writes PNG, and returns its Base64 text or the image library's sentence.
Result<std::string> png_base64(const PixelView& image, ImageEncoder& encoder);

}  // namespace velmo::capture
