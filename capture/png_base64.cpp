#include "capture/png_base64.h"

#include "common/base64.h"

#include <cstdint>
#include <limits>

namespace velmo::capture {
namespace {

// Saturating float-to-integer conversion: negative gives 0, beyond the 32-bit range gives its
// largest value, fractions are cut off.
std::uint32_t saturating_u32(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

ImageSize png_size_for(int width, int height) {
  if (width <= kMaxPngWidth) return {width, height};
  const float scaled =
      static_cast<float>(height) * static_cast<float>(kMaxPngWidth) / static_cast<float>(width);
  std::uint32_t new_height = saturating_u32(scaled);
  if (new_height == 0) new_height = 1;
  // A height this large cannot come from a real int-sized picture narrowed to 1600 columns, but
  // the cast back must not wrap.
  if (new_height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    new_height = std::numeric_limits<int>::max();
  }
  return {kMaxPngWidth, static_cast<int>(new_height)};
}

Result<std::string> png_base64(const PixelView& image, ImageEncoder& encoder) {
  const ImageSize size = png_size_for(image.width, image.height);
  Result<std::string> png = Result<std::string>::fail("");
  if (size.width != image.width || size.height != image.height) {
    Result<RgbaImage> scaled = encoder.scale(image, size.width, size.height);
    if (!scaled) return Result<std::string>::fail(scaled.error());
    png = encoder.encode_png(scaled.value());
  } else {
    png = encoder.encode_png(image);
  }
  if (!png) return png;
  return Result<std::string>::ok(base64_encode(png.value()));
}

}  // namespace velmo::capture
