#pragma once
// A picture as the capture code hands it around: 8-bit RGBA, rows packed without padding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo::capture {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row after row

  static RgbaImage blank(int width, int height) {
    RgbaImage image{width, height, {}};
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return image;
  }
};

}  // namespace velmo::capture
